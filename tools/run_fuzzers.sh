#!/usr/bin/env bash
# Runs each named libFuzzer harness of BUILD_DIR/fuzz for SECONDS seconds, one after the other, starting
# from its checked-in seeds (fuzz/corpus/NAME, never written to) and a working corpus kept in
# BUILD_DIR/corpus/NAME. Fails on the first harness that finds a crash, a leak or a sanitizer report;
# what it found is left in BUILD_DIR/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
mkdir -p "$build/artifacts"
for name in "$@"; do
  name=${name%_fuzzer}
  mkdir -p "$build/corpus/$name"
  echo "fuzz: $name for $seconds s"
  "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/${name}-" "$build/corpus/$name" "fuzz/corpus/$name" 2>"$build/fuzz-$name.log" ||
    { tail -n 40 "$build/fuzz-$name.log"; exit 1; }
  grep -E '^(Done|stat::number_of_executed_units)' "$build/fuzz-$name.log" || true
done
