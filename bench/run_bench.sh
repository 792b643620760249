#!/usr/bin/env bash
# Benchmarks: the codec table (encoder and decoder stages, coder cost per byte, peak memory, fast kernels
# against their plain twins) on synthetic 352x288x16 and 1920x1080x16 sequences written into a temporary
# directory, then the transform's own figures. Builds nothing: run `make bench`, or pass the build
# directory that holds the programs. Then the decode against OpenJPEG at the same bytes, clip3d's
# figures, the reduced decodes', the encoder's choices on real footage, and last the Python package's
# two-threads figure and its zarr codec's comparison.
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
for tool in make_sequence bench_codec bench_transform bench_reduced clip3d; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "run_bench.sh: $BUILD/$tool is missing (build the project first)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$BUILD/make_sequence" "$work/s352" 352 288 1 1
"$BUILD/make_sequence" "$work/hd" 1920 1080 1 1
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
"$BUILD/bench_codec" "$work"
echo
"$BUILD/bench_transform"
echo
# The decode against OpenJPEG's 9/7 at the same bytes (and FFmpeg's H.264 decode), where tools/setup.sh
# has installed its command-line tools.
if command -v opj_decompress >/dev/null && command -v rasttopnm >/dev/null; then
  "$(dirname "$0")/compare_openjpeg.sh" "$BUILD"
  echo
fi
"$(dirname "$0")/bench_clip3d.sh" "$BUILD" "$work"
# Reduced decodes beside a full decode and a full decode with a resize: the real city clip when
# tools/fetch_footage.sh has fetched it (at 0.5 and, read lower, 0.1 bits per luma pixel), else the
# synthetic clip just coded.
echo
footage="$(dirname "$0")/../footage/cityCC0.mpg"
if [ -f "$footage" ]; then
  "$BUILD/clip3d" encode "$footage" "$work/city.clip" --rate 0.5 --threads 2 --quiet --force
  for rate in 0.5 0.1; do
    echo "Reduced decodes, city clip (720x405 4:2:0, 190 frames) read at $rate bits per luma pixel, 1 thread:"
    "$BUILD/bench_reduced" "$work/city.clip" "$rate"
  done
else
  echo "Reduced decodes, 40 frames of 352x288 (mono) at 0.5 bits per pixel, 1 thread (no footage fetched):"
  "$BUILD/bench_reduced" "$work/c.clip"
fi
# The encoder's choices (bytes shared by distortion, a PSNR target) against plain encodes, on the real
# footage tools/fetch_footage.sh fetches, when it is there.
footage="$(dirname "$0")/../footage/realshort.mp4"
if [ -x "$BUILD/bench_allocation" ] && [ -f "$footage" ] && command -v ffmpeg >/dev/null; then
  echo
  ffmpeg -nostdin -v error -i "$footage" -pix_fmt yuv420p -f yuv4mpegpipe "$work/real.y4m"
  "$BUILD/bench_allocation" "$work/real.y4m"
fi
# The Python package: two Python threads coding two clips against one after the other (the GIL is
# released while coding). Only where the build made the extension module.
if ls "$BUILD"/python/lossy_gray/_core*.so >/dev/null 2>&1; then
  echo
  PYTHONPATH="$BUILD/python" /usr/bin/python3 "$(dirname "$0")/bench_python_threads.py"
  # The zarr chunk codec against ZFP and Blosc, where the archive's zarr and zfpy are there.
  if /usr/bin/python3 -c "import zarr, zfpy, dask" 2>/dev/null; then
    echo
    PYTHONPATH="$BUILD/python" /usr/bin/python3 "$(dirname "$0")/zarr_compare.py" --build "$BUILD"
  fi
fi
