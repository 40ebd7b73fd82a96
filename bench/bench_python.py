#!/usr/bin/python3
"""The Python module against xarray's netCDF engine, in one run.

    bench/bench_python.py [build directory, default build/release]

1. One timestep of item 1 ("Water level", 1,000,000 float32 values on the
   elements) of the 1,000,000-triangle benchmark file that bench_RvxuBridge
   writes: tidewell.File.read against xr.open_dataset(engine="netcdf4")
   reading the same variable at the same timestep (.values, NaN-decoded as
   ours), and the tidewell engine of xarray likewise. Budget: Tidewell at most
   1.5x the netCDF engine.
2. The cost of one call on a small file (4 values): File.read against the
   netCDF engine's read of the same values and a bare call into the module
   (File.closed), to show the binding's own overhead.

Both sides alternate, timestep by timestep, and are timed with the process's
CPU clock (all threads: netCDF and our reader may use helpers); the median of
each is kept, and the ratio of the medians is printed. Files are opened once,
outside the timing, and written into a temporary directory removed at exit.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import xarray as xr

sys.dont_write_bytecode = True


def cpu_ms(fn):
    start = time.process_time()
    result = fn()
    return 1e3 * (time.process_time() - start), result


def compare(name, ours, theirs, rounds, budget=None, per=1):
    """Alternates ours(k) and theirs(k) for k in range(rounds): the medians
    (of `per` calls each, printed per call), their ratio."""
    a, b = [], []
    for k in range(rounds):
        ms, x = cpu_ms(lambda: ours(k))
        a.append(ms)
        ms, y = cpu_ms(lambda: theirs(k))
        b.append(ms)
        if x is not None and y is not None:
            np.testing.assert_array_equal(x, y)
    ma, mb = statistics.median(a), statistics.median(b)
    note = f"   (budget {budget})" if budget else ""
    if per == 1:
        print(f"{name:<46} {ma:9.4f} ms vs {mb:9.4f} ms   ratio {ma / mb:6.3f}{note}")
    else:
        print(f"{name:<46} {1e3 * ma / per:9.3f} us vs {1e3 * mb / per:9.3f} us per call   ratio {ma / mb:6.3f}")
    return ma / mb


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    sys.path.insert(0, os.path.join(build, "python"))
    import tidewell  # noqa: E402 (from the build tree)

    with tempfile.TemporaryDirectory() as folder:
        big = os.path.join(folder, "bench.rvxu")
        subprocess.run([os.path.join(build, "bench", "bench_RvxuBridge"), "--benchmark_filter=BM_Operators"],
                       env=dict(os.environ, TW_BENCH_RVXU=big), check=True, capture_output=True)
        small_dir = os.path.join(folder, "small")
        os.mkdir(small_dir)
        subprocess.run([os.path.join(build, "tests", "octave", "make_gate_files"), small_dir], check=True)
        small = os.path.join(small_dir, "elements.rvxu")

        steps = 40
        f = tidewell.open(big)
        nc = xr.open_dataset(big, engine="netcdf4")
        tw = xr.open_dataset(big, engine="tidewell")
        print(f"{f.geometry.elements:,} elements, {f.time.count} timesteps; CPU time, median of {steps}")
        ratio = compare("one timestep: tidewell.File.read vs netcdf4", lambda k: f.read(1, k),
                        lambda k: nc["Water_level"][k].values, steps, budget=1.5)
        compare("one timestep: engine tidewell vs netcdf4", lambda k: tw["Water_level"][k].values,
                lambda k: nc["Water_level"][k].values, steps)
        f.close()
        nc.close()
        tw.close()

        calls = 2000
        g = tidewell.open(small)
        small_nc = xr.open_dataset(small, engine="netcdf4")
        per = lambda fn: (lambda k: [fn() for _ in range(calls)] and None)  # noqa: E731
        print(f"small file (4 values), median of 15 samples of {calls} calls:")
        compare("  File.read(1, 0) vs netcdf4 read", per(lambda: g.read(1, 0)),
                per(lambda: small_nc["Water_level"][0].values), 15, per=calls)
        compare("  File.read(1, 0) vs File.closed (a bare call)", per(lambda: g.read(1, 0)),
                per(lambda: g.closed), 15, per=calls)
        g.close()
        small_nc.close()
    return 0 if ratio <= 1.5 else 1


if __name__ == "__main__":
    sys.exit(main())
