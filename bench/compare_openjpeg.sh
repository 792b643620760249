#!/usr/bin/env bash
# Decode speed against OpenJPEG's 9/7 coder at the same bytes: the 16 synthetic 1920x1080 gray frames of
# make_sequence coded by enc3d at 0.1 and 1 bits per pixel, and frame by frame by opj_compress (-I, the
# irreversible 9/7 transform) to the same total bytes; then dec3d -s (decode and write 16 raster frames)
# against opj_decompress (decode and write 16 PGM frames), one thread each, CPU seconds (user + system,
# GNU time), the best of RUNS runs. The two rates give the decode's fixed cost per sample: time = a +
# b x bytes. FFmpeg's H.264 decode of the same frames at the same bytes (libx264, gray) is timed beside
# them when the archive's ffmpeg has libx264. Not a measure of quality: the bytes are the same, the
# pictures are not compared here.
#
#   bench/compare_openjpeg.sh BUILD_DIR [RUNS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
for tool in make_sequence enc3d dec3d; do
  [ -x "$BUILD/$tool" ] || { echo "compare_openjpeg.sh: $BUILD/$tool is missing (build it first)" >&2; exit 1; }
done
for tool in opj_compress opj_decompress rasttopnm /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare_openjpeg.sh: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
W=1920 H=1080 FRAMES=16
"$BUILD/make_sequence" "$work/hd" $W $H 1 1 >/dev/null
for n in $(seq -f %03g 1 $FRAMES); do rasttopnm "$work/hd$n" >"$work/f$n.pgm" 2>/dev/null; done

# Best CPU seconds (user + system) of RUNS runs of the command.
cpu_best() {
  local best=""
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -o "$work/time" -f "%U %S" "$@" >/dev/null 2>&1
    best=$(awk -v b="$best" '{ t = $1 + $2; if (b == "" || t < b) b = t; printf "%.3f", b }' "$work/time")
  done
  echo "$best"
}

have_x264=0
if command -v ffmpeg >/dev/null && [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libx264* ]]; then have_x264=1; fi

samples=$((W * H * FRAMES))
declare -A ours theirs ours_bytes theirs_bytes
echo "Decode of ${W}x${H}x${FRAMES} gray (make_sequence), one thread, CPU seconds (best of $RUNS); load: $(uptime | sed 's/.*load average: //')"
echo
echo "| rate (bpp) | dec3d bytes | dec3d s | OpenJPEG bytes | opj_decompress s | OpenJPEG / dec3d (x) | H.264 bytes | ffmpeg H.264 decode s |"
echo "|---|---|---|---|---|---|---|---|"
for rate in 0.1 1; do
  "$BUILD/enc3d" "$work/hd" "$work/c.cmp" 1 $FRAMES 1 $rate >/dev/null
  bytes=$(stat -c %s "$work/c.cmp")
  # opj_compress aims at raw/ratio bytes per frame and lands a little under: one correction of the ratio.
  rm -rf "$work/j" && mkdir "$work/j"
  ratio=$(awk -v r=$W -v h=$H -v f=$FRAMES -v b="$bytes" 'BEGIN { printf "%.4f", r * h * f / b }')
  for pass in 1 2; do
    for n in $(seq -f %03g 1 $FRAMES); do
      opj_compress -i "$work/f$n.pgm" -o "$work/j/f$n.j2k" -I -r "$ratio" -threads 1 >/dev/null 2>&1
    done
    jbytes=$(cat "$work"/j/*.j2k | wc -c)
    ratio=$(awk -v q="$ratio" -v j="$jbytes" -v b="$bytes" 'BEGIN { printf "%.4f", q * j / b }')
  done
  t_ours=$(cpu_best "$BUILD/dec3d" -s "$work/c.cmp" "$work/out" 1 $FRAMES $rate)
  t_opj=$(cpu_best opj_decompress -ImgDir "$work/j" -OutFor PGM -threads 1)
  h264_bytes=- t_h264=-
  if [ $have_x264 = 1 ]; then
    # Two passes at the bit rate of the same bytes over 16 frames at 25 frames a second.
    kbps=$(awk -v b="$bytes" -v f=$FRAMES 'BEGIN { printf "%.1f", b * 8 / (f / 25) / 1000 }')
    for pass in 1 2; do
      (cd "$work" && ffmpeg -nostdin -v error -y -framerate 25 -i "$work/f%03d.pgm" -c:v libx264 -preset medium \
        -pix_fmt gray -b:v "${kbps}k" -pass $pass -threads 1 -f h264 "$work/x.264")
    done
    h264_bytes=$(stat -c %s "$work/x.264")
    t_h264=$(cpu_best ffmpeg -nostdin -v error -threads 1 -i "$work/x.264" -f null -)
  fi
  ours[$rate]=$t_ours theirs[$rate]=$t_opj ours_bytes[$rate]=$bytes theirs_bytes[$rate]=$jbytes
  echo "| $rate | $bytes | $t_ours | $jbytes | $t_opj | $(awk -v a="$t_opj" -v b="$t_ours" 'BEGIN { printf "%.2f", a / b }') | $h264_bytes | $t_h264 |"
done
# time = a + b x bytes through the two rates; a per sample is the decode's fixed cost.
awk -v t1="${ours[0.1]}" -v t2="${ours[1]}" -v b1="${ours_bytes[0.1]}" -v b2="${ours_bytes[1]}" \
  -v u1="${theirs[0.1]}" -v u2="${theirs[1]}" -v c1="${theirs_bytes[0.1]}" -v c2="${theirs_bytes[1]}" -v n=$samples \
  'BEGIN {
    b = (t2 - t1) / (b2 - b1); a = t1 - b * b1
    d = (u2 - u1) / (c2 - c1); c = u1 - d * c1
    printf "\nFixed cost per sample: dec3d %.1f ns, OpenJPEG %.1f ns; per coded byte: dec3d %.0f ns, OpenJPEG %.0f ns.\n",
      1e9 * a / n, 1e9 * c / n, 1e9 * b, 1e9 * d
  }'
