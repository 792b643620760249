#!/usr/bin/env bash
# Installs what the build, the tests and the fuzz harnesses need when a fresh Debian machine lacks it
# (clip3d links FFmpeg's libraries; the interoperability tests use ffmpeg, netpbm and imagemagick; the
# harnesses clang and its libFuzzer runtime); does nothing otherwise.
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
# clip3d's tests and report: FFmpeg (the psnr cross-check), gnuplot (the plot), GNU parallel (the
# distributed-encode test) and netpbm (the README's frame recipes).
command -v ffmpeg >/dev/null 2>&1 || need+=(ffmpeg)
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
command -v parallel >/dev/null 2>&1 || need+=(parallel)
command -v pnmtorast >/dev/null 2>&1 || need+=(netpbm)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)
# clip3d reads and writes video files through FFmpeg's libraries (found with pkg-config).
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
for lib in libavformat-dev libavcodec-dev libswscale-dev libavutil-dev; do
  dpkg -s "$lib" >/dev/null 2>&1 || need+=("$lib")
done
[ ${#need[@]} -eq 0 ] && exit 0

echo "setup: installing ${need[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${need[@]}"
