#!/usr/bin/env bash
# How clip3d compares with x264 and x265 at the same bytes, on the real footage of tools/fetch_footage.sh:
# the first FRAMES frames of each clip (4:2:0, cropped to even sides, which x264 needs) are coded by
# clip3d at each rate; then x264 and x265 (preset medium, tune psnr, two-pass at the bitrate that gives
# clip3d's bytes) code the same frames. Each decode is measured by FFmpeg's psnr filter ("average", all
# planes) against the same source frames; times are CPU seconds (user + system) of one-thread encodes.
# Also x264's lossless size (-qp 0) of each clip. Prints a Markdown table per clip. Runs at low
# priority; builds nothing.
# Usage: compare_x264.sh BUILD_DIR [FRAMES [RATES]]   (defaults: 64 frames, rates 0.1,0.25,0.5,1)
set -euo pipefail
BUILD=$(cd "${1:?usage: compare_x264.sh BUILD_DIR [FRAMES [RATES]]}" && pwd)
FRAMES=${2:-64}
RATES=${3:-0.1,0.25,0.5,1}
root=$(cd "$(dirname "$0")/.." && pwd)
clip3d=$BUILD/clip3d
[ -x "$clip3d" ] || { echo "compare_x264.sh: $clip3d is missing (build clip3d first)" >&2; exit 1; }
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
for encoder in libx264 libx265; do
  grep -q " $encoder " <<<"$encoders" ||
    { echo "compare_x264.sh: this ffmpeg has no $encoder" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Everything below at the lowest priority: the machine is shared.
renice -n 19 $$ >/dev/null

# cpu_seconds COMMAND...: runs it silently, prints its user + system seconds.
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}

# psnr DECODED [INPUT_OPTIONS...]: FFmpeg's "average" PSNR of DECODED against the source frames. Raw
# H.264/H.265 streams carry no frame rate, so both sides are put on frame numbers.
psnr() {
  local decoded=$1
  shift
  ffmpeg -hide_banner -nostats "$@" -i "$decoded" -i "$work/src.y4m" \
    -lavfi '[0:v]settb=1,setpts=N[a];[1:v]settb=1,setpts=N[b];[a][b]psnr' -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | awk '{ printf "%.2f", $1 }'
}

# two_pass CODEC BITS_PER_SECOND FORMAT OUT: a two-pass encode of the source on one thread; prints the CPU
# seconds of both passes.
two_pass() {
  local codec=$1 bitrate=$2 format=$3 out=$4 total=0 pass dest params seconds
  for pass in 1 2; do
    dest=$out
    [ $pass = 1 ] && dest=/dev/null
    if [ "$codec" = libx264 ]; then
      params=(-threads 1 -x264-params "lookahead-threads=1" -pass "$pass" -passlogfile "$work/x264")
    else
      params=(-x265-params "pools=1:frame-threads=1:pass=$pass:stats=$work/x265.stats:log-level=error")
    fi
    seconds=$(cpu_seconds ffmpeg -hide_banner -nostats -y -i "$work/src.y4m" -c:v "$codec" -preset medium -tune psnr \
      -b:v "$bitrate" "${params[@]}" -f "$format" "$dest") || return 1
    total=$(awk -v a="$total" -v b="$seconds" 'BEGIN { printf "%.2f", a + b }')
  done
  echo "$total"
}

compare_clip() {
  local name=$1 file=$2
  if [ ! -f "$file" ]; then
    echo "compare_x264.sh: $file is missing (run tools/fetch_footage.sh); $name skipped" >&2
    return 0
  fi
  ffmpeg -v error -y -i "$file" -frames:v "$FRAMES" -vf 'crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0,format=yuv420p' \
    "$work/src.y4m"
  local header size frames fps
  header=$(head -c 200 "$work/src.y4m" | head -1)
  size=$(sed 's/.* W\([0-9]*\) H\([0-9]*\) .*/\1x\2/' <<<"$header")
  fps=$(sed 's/.* F\([0-9:]*\) .*/\1/' <<<"$header" | tr : /)
  frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/src.y4m")
  local seconds
  seconds=$(awk -v n="$frames" -v f="$fps" 'BEGIN { split(f, r, "/"); printf "%.6f", n * r[2] / r[1] }')
  ffmpeg -v error -y -i "$work/src.y4m" -c:v libx264 -preset medium -qp 0 -threads 1 -f h264 "$work/lossless.h264"
  echo
  echo "$name: $frames frames of $size 4:2:0 at $fps fps; x264 lossless (-qp 0): $(stat -c %s "$work/lossless.h264") bytes"
  echo
  echo "| rate (bpp) | clip3d bytes | clip3d dB | clip3d s | x264 bytes | x264 dB | x264 s | x265 bytes | x265 dB | x265 s |"
  echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
  local rate
  for rate in ${RATES//,/ }; do
    local row="| $rate" t bytes bitrate
    t=$(cpu_seconds "$clip3d" encode "$work/src.y4m" "$work/c.clip" --rate "$rate" --threads 1 --quiet --force)
    "$clip3d" decode "$work/c.clip" "$work/c.y4m" --quiet --force
    bytes=$(stat -c %s "$work/c.clip")
    row+=" | $bytes | $(psnr "$work/c.y4m") | $t"
    bitrate=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%d", b * 8 / s }')
    local codec format
    for codec in libx264 libx265; do
      format=h264
      [ $codec = libx265 ] && format=hevc
      t=$(two_pass $codec "$bitrate" $format "$work/out.$format")
      row+=" | $(stat -c %s "$work/out.$format") | $(psnr "$work/out.$format" -f $format) | $t"
    done
    echo "$row |"
  done
}

echo "$("$clip3d" --version 2>&1 | head -1); $(ffmpeg -version | head -1 | cut -d' ' -f1-3);" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
compare_clip city "$root/footage/cityCC0.mpg"
compare_clip realshort "$root/footage/realshort.mp4"
