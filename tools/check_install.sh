#!/usr/bin/env bash
# Installs the library from BUILD_DIR into a temporary prefix, then builds the example programs of the
# README (the cmake and cpp blocks of "Using the library", and the c block of "Using the library from
# C", taken from the README itself, so the text and the check cannot drift apart) against that prefix,
# as a user outside the project would: the C++ one with CMake, the C one with the C compiler through
# pkg-config, and a program on the header-only C++ wrapper. Runs them, and checks that the shared
# library exports the public interface and nothing else. The installed clip3d finds its video-file
# module and so reads and writes video files, without linking FFmpeg itself.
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

# The C program, through pkg-config, against the shared library.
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

# The C++ wrapper, header only, over the same shared library: a clip coded, cut and decoded through it.
cat >"$work/example/wrapper_example.cpp" <<'CPP'
#include <lossy_gray/lossy_gray.hpp>

#include <cstdio>

int main() {
  lg_encoder_settings s = lg::encoder_settings();
  s.width = 40;
  s.height = 30;
  s.chroma = LG_CHROMA_420;
  s.rate = 1;
  try {
    lg::Encoder encoder(s);
    std::vector<uint8_t> file;
    lg::Picture frame(s.width, s.height, s.depth, s.chroma);
    for (uint32_t t = 0; t < 20; ++t) {
      for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) frame.set(0, x, y, (x * 7 + y * 3 + t * 5) % 256);
      encoder.push(frame);
      encoder.append_output(&file);
    }
    encoder.finish();
    encoder.append_output(&file);
    const lg::Buffer cut = lg::Context().cut(file, 0.5);
    lg::Decoder decoder(cut.bytes());
    lg_read_result result;
    decoder.read_frame(19, LG_RATE_ALL, &result);
    std::printf("wrapper: %zu bytes, cut to %zu, frame 20 at %.3f\n", file.size(), cut.size(), result.rate_reached);
    decoder.feed(cut.bytes()); // bytes after the end: a failure with its status and message
  } catch (const lg::Failure &e) {
    std::printf("wrapper: %s (%s)\n", e.what(), lg_status_text(e.status()));
  }
  return 0;
}
CPP
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$work/example/wrapper_example.cpp" $flags -o "$work/example/wrapper_example"
out=$(LD_LIBRARY_PATH="$libdir" "$work/example/wrapper_example")
echo "$out" | sed 's/^/check_install: /'
case "$out" in *"frame 20 at 0.500"*"(corrupt or damaged data)"*) ;;
  *) echo "check_install: unexpected C++ wrapper example output" >&2; exit 1 ;; esac

# Only the public interface leaves the shared library: the C names and the C++ header's calls.
leaks=$(nm -D --defined-only "$libdir"/liblossy_gray.so | awk '{print $3}' | c++filt |
  grep -v -E '^(lg_[a-z0-9_]+|lossy_gray::[A-Za-z_]+(::[A-Za-z_~]+)?\(.*|(typeinfo|typeinfo name|vtable) for lossy_gray::Error)$' || true)
if [ -n "$leaks" ]; then
  echo "check_install: the shared library exports internal names:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "check_install: $(nm -D --defined-only "$libdir"/liblossy_gray.so | wc -l) exported names, all public"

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
