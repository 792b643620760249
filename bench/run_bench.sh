#!/usr/bin/env bash
# Benchmarks: the transform and its inverse on a 352x288x16 volume, then the encoder stages on a
# 352x288x16 8-bit synthetic sequence (written into a temporary directory) at 0.1 and 1.0 bit per pixel,
# in CPU seconds. Builds nothing: run `make bench`, or pass the build directory that holds the programs.
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
for tool in make_sequence bench_enc3d bench_transform; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "run_bench.sh: $BUILD/$tool is missing (build the project first)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$BUILD/bench_transform"
"$BUILD/make_sequence" "$work/bench" 352 288 1 1
"$BUILD/bench_enc3d" "$work/bench" 1 1 "$work/bench.cmp" 0.1 1.0
