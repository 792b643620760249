#!/usr/bin/env bash
# Installs the library from BUILD_DIR into a temporary prefix, then builds the example program of the
# README's "Using the library" section (its cmake and cpp code blocks, taken from the README itself, so
# the text and the check cannot drift apart) against that prefix, as a user outside the project would,
# and runs it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
mkdir "$work/example"
# The first cmake block and the first cpp block after the section heading.
awk -v want=cmake '/^## Using the library/{on=1} on && $0=="```" want {grab=1; next} grab && /^```/{exit} grab' \
  "$ROOT/README.md" >"$work/example/CMakeLists.txt"
awk -v want=cpp '/^## Using the library/{on=1} on && $0=="```" want {grab=1; next} grab && /^```/{exit} grab' \
  "$ROOT/README.md" >"$work/example/codec_example.cpp"
[ -s "$work/example/CMakeLists.txt" ] && [ -s "$work/example/codec_example.cpp" ] || {
  echo "check_install: the README's example blocks were not found" >&2
  exit 1
}
cmake -S "$work/example" -B "$work/example/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/example/build" >/dev/null
out=$("$work/example/build/codec_example")
echo "check_install: $out"
case "$out" in *"mean PSNR"*) ;; *) echo "check_install: unexpected output" >&2; exit 1 ;; esac
# The example's frames are all decoded with some error, so its mean lies well inside (20, 100) dB.
psnr=$(sed -n 's/.*mean PSNR \([0-9.]*\) dB.*/\1/p' <<<"$out")
awk -v p="$psnr" 'BEGIN { exit !(p > 20 && p < 100) }' || { echo "check_install: implausible PSNR '$psnr'" >&2; exit 1; }
