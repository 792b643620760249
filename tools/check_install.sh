#!/usr/bin/env bash
# Installs the library from BUILD_DIR into a temporary prefix, then builds the programs of examples/
# against that prefix as a user outside the project would: all of them with CMake (examples/ on its own,
# through find_package), and the C one again with the C compiler through pkg-config, as its own comment
# says, and the C++ wrapper's example the same way. Runs them, and checks that a shared library exports
# the public interface and nothing else. The installed clip3d finds its video-file module and so reads
# and writes video files, without linking FFmpeg itself.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
mkdir "$work/example"
cmake -S "$ROOT/examples" -B "$work/example/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/example/build" >/dev/null
out=$("$work/example/build/group_codec")
echo "check_install: $out"
case "$out" in *"mean PSNR"*) ;; *) echo "check_install: unexpected output" >&2; exit 1 ;; esac
# The example's frames are all decoded with some error, so its mean lies well inside (20, 100) dB.
psnr=$(sed -n 's/.*mean PSNR \([0-9.]*\) dB.*/\1/p' <<<"$out")
awk -v p="$psnr" 'BEGIN { exit !(p > 20 && p < 100) }' || { echo "check_install: implausible PSNR '$psnr'" >&2; exit 1; }

# The C programs through pkg-config, against the library as it was built (static or shared): what a
# prefix install needs is PKG_CONFIG_PATH to build and, for a shared library, LD_LIBRARY_PATH to run.
pc_dir=$(dirname "$(find "$work/prefix" -name lossy_gray.pc | head -1)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs lossy_gray)
libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir lossy_gray)
for name in encode_decode progressive_decode; do
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -pedantic -Werror "$ROOT/examples/$name.c" $flags -lm -o "$work/example/$name"
done
out=$(LD_LIBRARY_PATH="$libdir" "$work/example/encode_decode" "$work/example/example.clip")
echo "$out" | sed 's/^/check_install: /'
case "$out" in *"decoded at 0.250"*) ;; *) echo "check_install: unexpected C example output" >&2; exit 1 ;; esac
out=$(LD_LIBRARY_PATH="$libdir" "$work/example/progressive_decode" "$work/example/example.clip")
echo "$out" | tail -n 1 | sed 's/^/check_install: /'
case "$out" in *"frames 32-39 at 0.500"*) ;; *) echo "check_install: unexpected progressive example output" >&2; exit 1 ;; esac
# The CMake build of the same C programs agrees.
cmp <(LD_LIBRARY_PATH="$libdir" "$work/example/build/progressive_decode" "$work/example/example.clip") <(echo "$out") ||
  { echo "check_install: the C example built with CMake prints otherwise" >&2; exit 1; }

# The C++ wrapper, header only, over the same library.
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$ROOT/examples/cxx_wrapper.cpp" $flags -o "$work/example/cxx_wrapper"
out=$(LD_LIBRARY_PATH="$libdir" "$work/example/cxx_wrapper")
echo "$out" | sed 's/^/check_install: /'
case "$out" in *"frame 20 at 0.500"*"(corrupt or damaged data)"*) ;;
  *) echo "check_install: unexpected C++ wrapper example output" >&2; exit 1 ;; esac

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
