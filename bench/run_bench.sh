#!/usr/bin/env bash
# Encoder benchmark: writes a 352x288x16 8-bit synthetic sequence into a temporary directory and prints
# the CPU seconds of each encoder stage at 0.1 and 1.0 bit per pixel. Builds nothing: run `make bench`,
# or pass the build directory that holds make_sequence and bench_enc3d.
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
for tool in make_sequence bench_enc3d; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "run_bench.sh: $BUILD/$tool is missing (build the project first)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$BUILD/make_sequence" "$work/bench" 352 288 1 1
"$BUILD/bench_enc3d" "$work/bench" 1 1 "$work/bench.cmp" 0.1 1.0
