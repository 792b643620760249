#!/usr/bin/env bash
# Installs the library from BUILD_DIR into a temporary prefix, then builds the example programs of the
# README (the cmake and cpp blocks of "Using the library", and the c block of "Using the library from
# C", taken from the README itself, so the text and the check cannot drift apart) against that prefix,
# as a user outside the project would: the C++ one with CMake, the C one with the C compiler through
# pkg-config. Runs both, and checks that a shared library exports the public interface and nothing
# else. The installed clip3d finds its video-file module and so reads and writes video files, without
# linking FFmpeg itself.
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

# The C program, through pkg-config, against the library as it was built (static or shared).
awk '/^## Using the library from C/{on=1} on && $0=="```c" {grab=1; next} grab && /^```/{exit} grab' \
  "$ROOT/README.md" >"$work/example/clip_example.c"
[ -s "$work/example/clip_example.c" ] || {
  echo "check_install: the README's C example was not found" >&2
  exit 1
}
pc_dir=$(dirname "$(find "$work/prefix" -name lossy_gray.pc | head -1)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs lossy_gray)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic -Werror "$work/example/clip_example.c" $flags -lm -o "$work/example/clip_example"
libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir lossy_gray)
out=$(LD_LIBRARY_PATH="$libdir" "$work/example/clip_example")
echo "$out" | sed 's/^/check_install: /'
case "$out" in *"frames 32-39 at 0.500"*) ;; *) echo "check_install: unexpected C example output" >&2; exit 1 ;; esac

# Only the public interface leaves a shared library (check_embedding.sh builds one where this build is static).
if [ -e "$libdir/liblossy_gray.so" ]; then
  "$ROOT/tools/check_exports.sh" "$libdir/liblossy_gray.so" | sed 's/^check_exports:/check_install:/'
fi

# The agreement program (tools/c_agreement), as a program outside the project builds it: the library's
# group streams and frames against the installed clip3d's, for every length, layout, depth and size
# that matters.
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -pedantic -Werror "$ROOT/tools/c_agreement/clip_agreement.c" $flags -o "$work/example/clip_agreement"
mkdir "$work/agreement"
agreement=$(LD_LIBRARY_PATH="$libdir" "$work/example/clip_agreement" "$work/prefix/bin/clip3d" "$work/agreement") || {
  echo "$agreement" >&2
  echo "check_install: the library and clip3d disagree" >&2
  exit 1
}
echo "check_install: agreement with clip3d: $(echo "$agreement" | tail -n 1)"

# The installed clip3d loads FFmpeg's libraries only through its module: a clip decoded to FFV1 video and
# that video coded again give the same frames.
if [ -e "$BUILD/clip3d_video_files.so" ]; then
  clip3d="$work/prefix/bin/clip3d"
  if ldd "$clip3d" | grep -q libavformat; then
    echo "check_install: the installed clip3d links FFmpeg's libraries" >&2
    exit 1
  fi
  mkdir "$work/video"
  "$BUILD/make_sequence" "$work/video/f" 48 32 1 1 20 >/dev/null
  (
    cd "$work/video"
    "$clip3d" encode f a.clip --rate 2 --quiet
    "$clip3d" decode a.clip a.mkv --quiet
    "$clip3d" decode a.clip a.y4m --quiet
    "$clip3d" encode a.mkv b.clip --rate 8 --quiet
    "$clip3d" encode a.y4m c.clip --rate 8 --quiet
    "$clip3d" decode b.clip b.y4m --quiet
    "$clip3d" decode c.clip c.y4m --quiet
    cmp -s b.y4m c.y4m
  ) || {
    echo "check_install: the installed clip3d does not read and write video files alike" >&2
    exit 1
  }
  echo "check_install: the installed clip3d reads and writes video files through $(cd "$work/prefix" && find . -name clip3d_video_files.so)"
fi
