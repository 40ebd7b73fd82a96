#!/usr/bin/python3
"""The equation language against numpy and muParser, in one run.

    bench/bench_equation.py [path to bench_Equation]

Runs bench_Equation (Tidewell's `a * 2 + b` and `sqrt(u^2 + v^2)` over two
1,000,000-element items, and over number variables against muParser), then
times numpy's same expressions on float32 arrays of the same size with the
CPU clock of the running thread (the best of 20), and prints every figure with
the ratios. Budgets: items at most 2x numpy, numbers at most 3x muParser.
"""
import json
import subprocess
import sys
import time

import numpy as np

N = 1_000_000


def numpy_ms(expression):
    a = (np.arange(N, dtype=np.float32) % 1000) / np.float32(7) - np.float32(50)
    b = np.float32(0.5) * a
    best = float("inf")
    for _ in range(20):
        start = time.thread_time()
        c = expression(a, b)
        del c
        best = min(best, time.thread_time() - start)
    return 1e3 * best


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/bench_Equation"
    run = subprocess.run([bench, "--benchmark_format=json"], capture_output=True, text=True, check=True)
    found = {b["name"].split("/")[0]: b for b in json.loads(run.stdout)["benchmarks"]}
    items, numbers = found["BM_ItemEquations"], found["BM_NumberEquations"]
    for label, ours, theirs in (
        ("a * 2 + b", items["a2b_ms"], numpy_ms(lambda a, b: a * 2 + b)),
        ("sqrt(u^2 + v^2)", items["speed_ms"], numpy_ms(lambda u, v: np.sqrt(u**2 + v**2))),
    ):
        print(f"items {label:16} Tidewell {ours:8.3f} ms  numpy {theirs:8.3f} ms  ratio {ours / theirs:5.2f}")
    for label, key in (("a*2+b", "a2b"), ("sqrt(u^2+v^2)", "speed")):
        ours = numbers[f"{key}_ns"]
        line = f"numbers {label:14} Tidewell {ours:8.1f} ns"
        if f"muparser_{key}_ns" in numbers:
            theirs = numbers[f"muparser_{key}_ns"]
            line += f"  muParser {theirs:8.1f} ns  ratio {ours / theirs:5.2f}"
        print(line)


if __name__ == "__main__":
    main()
