#!/usr/bin/python3
"""tidewell render against matplotlib's tripcolor: one timestep of the
1,000,000-triangle benchmark file of bench_RvxuBridge (element item "Water
level") drawn at 1600 x 1200 with a colour bar and written as PNG, in turns
in the same run, each side from the file on disk to the PNG.

tidewell: the command `tidewell render` (shaded within elements, and flat),
timed by the wall clock and the CPU time of the child process. matplotlib:
in this process (Agg), the file read with xarray, a Triangulation with the
undefined elements masked, tripcolor with face colours, a colour bar and
savefig, timed by the wall clock and this process's CPU time. Budget: the
shaded render at least 4 times faster than tripcolor. Needs Debian's
python3-matplotlib and python3-xarray.

    /usr/bin/python3 bench/bench_render.py [build/release] [rounds]

TW_BENCH_RVXU names the benchmark file to use (made there when missing).
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import numpy as np  # noqa: E402
import xarray as xr  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.tri import Triangulation  # noqa: E402


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def tidewell_render(program, path, out, shading):
    wall, cpu = time.perf_counter(), child_cpu()
    subprocess.run([program, "render", path, "-o", out, "--size", "1600x1200", "--shading", shading], check=True)
    return time.perf_counter() - wall, child_cpu() - cpu


def matplotlib_render(path, out):
    wall, cpu = time.perf_counter(), time.process_time()
    raw = xr.open_dataset(path, mask_and_scale=False)
    mesh = raw[[v for v in raw.variables if raw[v].attrs.get("cf_role") == "mesh_topology"][0]]
    x_name, y_name = mesh.attrs["node_coordinates"].split()
    faces = raw[mesh.attrs["face_node_connectivity"]]
    level = raw["Water_level"]
    values = level[0].values
    undefined = values == level.attrs["_FillValue"]
    triangulation = Triangulation(raw[x_name].values, raw[y_name].values, faces.values - faces.attrs["start_index"],
                                  mask=undefined)
    figure = Figure(figsize=(16, 12), dpi=100)
    axes = figure.add_subplot()
    axes.set_aspect("equal")
    shown = axes.tripcolor(triangulation, facecolors=values, cmap="jet")
    figure.colorbar(shown, ax=axes)
    axes.set_title("Water level, timestep 0")
    figure.savefig(out)
    raw.close()
    return time.perf_counter() - wall, time.process_time() - cpu


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    program = os.path.join(build, "tools", "tidewell")
    with tempfile.TemporaryDirectory(prefix="tw_bench_render_") as folder:
        path = os.environ.get("TW_BENCH_RVXU") or os.path.join(folder, "bench.rvxu")
        if not os.path.exists(path):
            subprocess.run([os.path.join(build, "bench", "bench_RvxuBridge"), "--benchmark_filter=BM_Operators"],
                           env=dict(os.environ, TW_BENCH_RVXU=path), check=True, capture_output=True)
        out = os.path.join(folder, "out.png")
        times = {"tidewell shaded": [], "tidewell flat": [], "matplotlib tripcolor": []}
        for _ in range(rounds):
            times["tidewell shaded"].append(tidewell_render(program, path, out, "shaded"))
            times["matplotlib tripcolor"].append(matplotlib_render(path, out))
            times["tidewell flat"].append(tidewell_render(program, path, out, "flat"))
        median = {k: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v)) for k, v in times.items()}
        print(f"1600x1200 PNG of one timestep, 1,000,000 triangles; medians of {rounds} rounds (wall, CPU)")
        for name, (wall, cpu) in median.items():
            print(f"  {name:<22} {wall:7.3f} s wall  {cpu:7.3f} s CPU")
        base_wall, base_cpu = median["matplotlib tripcolor"]
        for name in ("tidewell shaded", "tidewell flat"):
            wall, cpu = median[name]
            print(f"  matplotlib / {name}: {base_wall / wall:5.1f}x wall, {base_cpu / cpu:5.1f}x CPU"
                  + ("   (budget: at least 4x, and at most 1 s)" if name == "tidewell shaded" else ""))


if __name__ == "__main__":
    main()
