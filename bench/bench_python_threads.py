"""Benchmark: two Python threads each encoding (then decoding) its own clip of four groups, against the
same two calls one after the other, each call on one library thread. Coding releases the GIL, so on two
free cores the two threads take about half the time (the library's own two threads on one clip are shown
for comparison). Prints the times, the ratio and the process's CPU
time over wall time while the two threads run (near 2 when both code at once; a machine busy with other
work shows it in both figures). Asserts nothing.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_threads.py [--frames 64] [--size 352x288]
"""
import argparse
import os
import threading
import time

import numpy as np

import lossy_gray


def clip(frames, height, width, seed):
    rng = np.random.default_rng(seed)
    t, y, x = np.meshgrid(np.arange(frames), np.arange(height), np.arange(width), indexing="ij")
    smooth = 128 + 60 * np.sin(x / 9.0 + t / 5.0) * np.cos(y / 7.0 - t / 11.0)
    return np.clip(smooth + rng.normal(0, 4, smooth.shape), 0, 255).astype(np.uint8)


def best_of(runs, work):
    """The shortest wall time of `runs` runs, and the CPU time over wall time of that run."""
    best = None
    for _ in range(runs):
        wall, cpu = time.perf_counter(), time.process_time()
        work()
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        if best is None or wall < best[0]:
            best = (wall, cpu / wall)
    return best


def one_after_the_other(jobs):
    for job in jobs:
        job()


def side_by_side(jobs):
    threads = [threading.Thread(target=job) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=64)
    parser.add_argument("--size", default="352x288")
    parser.add_argument("--rate", type=float, default=1.0)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    width, height = map(int, options.size.split("x"))
    clips = [clip(options.frames, height, width, seed) for seed in (1, 2)]
    coded = [lossy_gray.encode(c, options.rate, threads=1) for c in clips]
    print(f"lossy_gray {lossy_gray.__version__}: two clips of {options.frames} frames {width}x{height}, "
          f"rate {options.rate}, {os.cpu_count()} cores, best of {options.runs}")
    for name, jobs in (("encode", [lambda c=c: lossy_gray.encode(c, options.rate, threads=1) for c in clips]),
                       ("decode", [lambda d=d: lossy_gray.decode(d, threads=1) for d in coded])):
        serial, _ = best_of(options.runs, lambda: one_after_the_other(jobs))
        parallel, busy = best_of(options.runs, lambda: side_by_side(jobs))
        print(f"{name}: one after the other {serial:.3f} s, two threads {parallel:.3f} s, "
              f"two threads / one after the other = {parallel / serial:.2f} (CPU / wall with two threads {busy:.2f})")
    # The library's own threads on one clip's four groups, for comparison.
    one, _ = best_of(options.runs, lambda: lossy_gray.encode(clips[0], options.rate, threads=1))
    two, busy = best_of(options.runs, lambda: lossy_gray.encode(clips[0], options.rate, threads=2))
    print(f"encode one clip: threads=1 {one:.3f} s, threads=2 {two:.3f} s, ratio {two / one:.2f} "
          f"(CPU / wall {busy:.2f})")


if __name__ == "__main__":
    main()
