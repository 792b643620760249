#!/usr/bin/env bash
# Installs what the build, the tests and the fuzz harnesses need when a fresh Debian machine lacks it
# (clip3d links FFmpeg's libraries; the interoperability tests use ffmpeg, netpbm and imagemagick; the
# harnesses clang and its libFuzzer runtime; the Python package the archive's Python modules); does nothing
# otherwise. `setup.sh arm64` adds the aarch64 cross compiler and qemu's user-mode emulator
# (`make check-arm64`), `setup.sh s390x` the same for big-endian s390x (`make check-s390x`), `setup.sh wasm`
# emscripten, node and the acorn module emscripten's optimizer loads (`make check-wasm`, `make viewer`),
# `setup.sh viewer` those and chromium, npm, nginx and the viewer's browser driver from its lock file
# (`make check-viewer`). Where the system has no apt-get and dpkg it installs nothing: it says what the
# parts need, and the build goes on with what is there, leaving out the parts whose needs are missing.
set -euo pipefail

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg >/dev/null 2>&1; then
  echo "setup: no apt-get and dpkg here, so nothing is installed; the build leaves out what it cannot build." >&2
  echo "setup: the library and programs need CMake >= 3.16 and a C++17 compiler; the tests GoogleTest;" >&2
  echo "setup: clip3d's video files FFmpeg's libraries (libavformat, libavcodec, libswscale, libavutil) and" \
    "pkg-config; the Python package Python 3's headers, pybind11, numpy and pytest." >&2
  exit 0
fi

need=()
viewer_driver=0
for target in "$@"; do
  case $target in
  arm64)
    command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need+=(g++-aarch64-linux-gnu)
    command -v qemu-aarch64 >/dev/null 2>&1 || need+=(qemu-user)
    ;;
  s390x)
    command -v s390x-linux-gnu-g++ >/dev/null 2>&1 || need+=(g++-s390x-linux-gnu)
    command -v qemu-s390x >/dev/null 2>&1 || need+=(qemu-user)
    ;;
  wasm | viewer)
    command -v em++ >/dev/null 2>&1 || need+=(emscripten)
    command -v node >/dev/null 2>&1 || need+=(nodejs)
    dpkg -s node-acorn >/dev/null 2>&1 || need+=(node-acorn)
    if [ "$target" = viewer ]; then
      [ -x /usr/bin/chromium ] || need+=(chromium)
      command -v npm >/dev/null 2>&1 || need+=(npm)
      # The streaming test serves the clip with nginx (byte ranges, its access log) on the loopback.
      [ -x /usr/sbin/nginx ] || need+=(nginx-light)
      viewer_driver=1
    fi
    ;;
  *)
    echo "setup: unknown target $target (arm64, s390x, wasm, viewer)" >&2
    exit 2
    ;;
  esac
done
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
# The C examples are built with the C compiler through pkg-config (tools/check_install.sh).
command -v cc >/dev/null 2>&1 || need+=(gcc)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
# The bench measures clip3d's peak memory with GNU time.
[ -x /usr/bin/time ] || need+=(time)
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
# clip3d's tests and report: FFmpeg (the psnr cross-check), gnuplot (the plot), GNU parallel (the
# distributed-encode test) and netpbm (the frame recipes of docs/legacy_programs.md).
command -v ffmpeg >/dev/null 2>&1 || need+=(ffmpeg)
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
command -v parallel >/dev/null 2>&1 || need+=(parallel)
command -v pnmtorast >/dev/null 2>&1 || need+=(netpbm)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)
# The bench's decode comparison: OpenJPEG's command-line coder at the same bytes.
command -v opj_decompress >/dev/null 2>&1 || need+=(libopenjp2-tools)
# The Python package, for the archive's /usr/bin/python3: its build (headers, pybind11, setuptools, wheel
# and pip for `pip install .`, venv and the wheel file a plain virtual environment builds with for the
# install check), numpy at run time, and its tests (pytest, Dask's distributed, matplotlib for the RD plot
# of examples/clip_roundtrip.py, zarr 2 and numcodecs for its codec, nibabel for the fMRI run its tests
# ship, the real volume of the zarr example and comparison, and zfpy for that comparison).
for pkg in python3-dev python3-numpy pybind11-dev python3-pybind11 python3-setuptools python3-wheel python3-pip \
           python3-venv python3-wheel-whl python3-distributed python3-pytest python3-matplotlib python3-zarr \
           python3-numcodecs python3-nibabel python3-zfpy; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# clip3d reads and writes video files through FFmpeg's libraries (found with pkg-config).
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
for lib in libavformat-dev libavcodec-dev libswscale-dev libavutil-dev; do
  dpkg -s "$lib" >/dev/null 2>&1 || need+=("$lib")
done
# clip3d reads clip files from URLs through libcurl (its module, found with pkg-config); the tests
# serve them with nginx on the loopback, and the Python package reads them through fsspec's HTTP files
# (which need aiohttp).
dpkg -s libcurl4-openssl-dev >/dev/null 2>&1 || dpkg -s libcurl4-gnutls-dev >/dev/null 2>&1 || need+=(libcurl4-openssl-dev)
[ -x /usr/sbin/nginx ] || need+=(nginx-light)
for pkg in python3-fsspec python3-aiohttp; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# The GStreamer plugin (gstreamer/): its development packages, the command-line tools and base/good
# plugins its tests run, gst-play-1.0 with its X11 video sink, and Xvfb with xauth for the gst-play
# test (whose screenshot imagemagick's import takes).
for pkg in libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base \
           gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps gstreamer1.0-x xvfb xauth; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
# Real footage for the allocation tests, once.
"$(dirname "$0")/fetch_footage.sh"

# The browser test's driver (it runs the system's chromium; it downloads no browser of its own).
viewer_dir="$(cd "$(dirname "$0")/.." && pwd)/viewer"
if [ $viewer_driver -eq 1 ] && [ ! -d "$viewer_dir/node_modules/playwright-core" ]; then
  echo "setup: installing the viewer's test driver (npm ci in viewer/)"
  (cd "$viewer_dir" && npm ci --no-audit --no-fund)
fi
