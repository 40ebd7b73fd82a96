#!/usr/bin/python3
"""`d * 2 + e` over two 1,000,000-element float32 items: numpy against
Tidewell's AData operators (BM_Operators of bench_RvxuBridge), in one run.

    bench/bench_operators.py [path to bench_RvxuBridge]

Both sides are timed with the CPU clock of the running thread; each figure is
the median of 20 evaluations. Prints both times and the
ratio Tidewell / numpy (budget: at most 2).
"""
import json
import statistics
import subprocess
import sys
import time

import numpy as np

N = 1_000_000


def numpy_ms():
    rng = np.random.default_rng(7)
    a = rng.random(N, dtype=np.float32)
    b = rng.random(N, dtype=np.float32)
    times = []
    for _ in range(20):
        start = time.thread_time()
        c = a * 2 + b
        times.append(time.thread_time() - start)
        del c
    return 1e3 * statistics.median(times)


def tidewell_ms(bench):
    run = subprocess.run([bench, "--benchmark_filter=BM_Operators", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True)
    report = json.loads(run.stdout)
    return report["benchmarks"][0]["operators_median_ms"]


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_RvxuBridge"
    ours = tidewell_ms(bench)
    theirs = numpy_ms()
    print(f"numpy a * 2 + b:            {theirs:.3f} ms")
    print(f"Tidewell d * 2 + e (AData): {ours:.3f} ms")
    print(f"ratio:                      {ours / theirs:.2f}")


if __name__ == "__main__":
    main()
