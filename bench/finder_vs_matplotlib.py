#!/usr/bin/python3
"""Element search: Tidewell's CFEMElementFinder against matplotlib's
TrapezoidMapTriFinder on the same 1,000,000-triangle mesh and 1,000,000
random points.

Runs BM_RandomQueries of bench_ElementFinder, which writes its mesh and
points to a scratch directory (TW_BENCH_DUMP), then builds matplotlib's
finder on them and queries the same points, and prints both rates and the
ratio. Both are timed by the CPU clock of their own process, so that other
load on the machine tilts neither. Needs Debian's python3-matplotlib.

    /usr/bin/python3 bench/finder_vs_matplotlib.py [build/release/bench/bench_ElementFinder]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from matplotlib.tri import Triangulation, TrapezoidMapTriFinder


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_ElementFinder"
    with tempfile.TemporaryDirectory(prefix="tw_bench_") as scratch:
        run = subprocess.run([program, "--benchmark_filter=BM_RandomQueries", "--benchmark_format=json"],
                             env=dict(os.environ, TW_BENCH_DUMP=scratch), check=True, capture_output=True,
                             text=True)
        tidewell = json.loads(run.stdout)["benchmarks"][0]["queries_per_s"]
        nodes = np.fromfile(os.path.join(scratch, "nodes.f64")).reshape(-1, 2)
        triangles = np.fromfile(os.path.join(scratch, "triangles.i32"), dtype=np.int32).reshape(-1, 3)
        points = np.fromfile(os.path.join(scratch, "points.f64")).reshape(-1, 2)

    start = time.process_time()
    finder = TrapezoidMapTriFinder(Triangulation(nodes[:, 0], nodes[:, 1], triangles))
    build = time.process_time() - start
    start = time.process_time()
    found = finder(points[:, 0], points[:, 1])
    query = time.process_time() - start
    matplotlib_rate = len(points) / query

    print(f"mesh: {len(triangles)} triangles, {len(points)} random points")
    print(f"matplotlib TrapezoidMapTriFinder: build {build:.2f} s, {matplotlib_rate / 1e6:.3f} M queries/s, "
          f"{np.count_nonzero(found >= 0) / len(points):.4f} found")
    print(f"Tidewell CFEMElementFinder:       {tidewell / 1e6:.3f} M queries/s")
    print(f"ratio Tidewell / matplotlib: {tidewell / matplotlib_rate:.1f}")


if __name__ == "__main__":
    main()
