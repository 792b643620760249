#!/usr/bin/env bash
# The main job on the built-in sample, start to finish: write a 16-frame sample sequence, code it with
# enc3d, decode it with dec3d at the coded rate and at a lower one (printing each frame's PSNR against
# the original), and save the decoded frames. Then clip3d on a 40-frame synthetic clip: encode, info,
# cut, decode, and the rate-distortion report. Last, the web viewer with that clip and its original.
# Run by `make demo` as ./tools/demo.sh BUILD_DIR [VIEWER_PAGE]; every file it makes goes to demo_out/ at
# the top of the repository.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ARG=${1:-build}
VIEWER_PAGE=${2:-}
[ -n "$VIEWER_PAGE" ] && [ -f "$VIEWER_PAGE" ] && VIEWER_PAGE=$(cd "$(dirname "$VIEWER_PAGE")" && pwd)/$(basename "$VIEWER_PAGE")
if ! BUILD=$(cd "$BUILD_ARG" 2>/dev/null && pwd); then
  echo "demo: build directory '$BUILD_ARG' not found (run 'make' first)" >&2
  exit 1
fi
for tool in make_sequence enc3d dec3d clip3d; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "demo: $BUILD/$tool is not built (run 'make' first)" >&2
    exit 1
  fi
done

OUT="$ROOT/demo_out"
KEYWORD=sample
WIDTH=176
HEIGHT=144
RATE=0.5     # bits per pixel the file is coded at
LOW_RATE=0.1 # a lower rate decoded from the same file

step() { printf '\n==================== %s\n' "$*"; }

# Mean of the "PSNR = x dB" values in a dec3d compare log.
mean_psnr() { awk '/PSNR =/ { for (i = 1; i < NF; i++) if ($i == "PSNR") { s += $(i + 2); n++ } }
                   END { if (n) printf "%.2f", s / n; else printf "n/a" }' "$1"; }

rm -rf "$OUT"
mkdir -p "$OUT"
cd "$OUT"

step "1/11  make_sequence: 16 synthetic frames, ${WIDTH}x${HEIGHT}, 1 byte per pixel (${KEYWORD}001 .. ${KEYWORD}016)"
"$BUILD/make_sequence" "$KEYWORD" "$WIDTH" "$HEIGHT" 1
ls -l "${KEYWORD}001" "${KEYWORD}016"

step "2/11  enc3d: code the sequence at $RATE bits/pixel into $KEYWORD.cmp"
"$BUILD/enc3d" "$KEYWORD" "$KEYWORD.cmp" 1 16 1 "$RATE" 0

step "3/11  dec3d: decode $KEYWORD.cmp at $RATE bits/pixel and compare every frame with the original"
"$BUILD/dec3d" "$KEYWORD.cmp" "$KEYWORD" 1 16 "$RATE" | tee compare_high.log

step "4/11  dec3d: decode the same file at only $LOW_RATE bits/pixel (the file is embedded: no re-coding)"
"$BUILD/dec3d" "$KEYWORD.cmp" "$KEYWORD" 1 16 "$LOW_RATE" | tee compare_low.log

step "5/11  dec3d -s: save the frames decoded at $RATE bits/pixel as ${KEYWORD}R001 .. ${KEYWORD}R016"
"$BUILD/dec3d" -s "$KEYWORD.cmp" "$KEYWORD" 1 16 "$RATE"

raw_bytes=$((WIDTH * HEIGHT * 16))
step "Summary of enc3d and dec3d"
echo "  original:   16 frames of ${WIDTH}x${HEIGHT}, $raw_bytes bytes of pixels"
cmp_bytes=$(wc -c <"$KEYWORD.cmp")
echo "  compressed: $KEYWORD.cmp, $cmp_bytes bytes ($(awk -v a="$raw_bytes" -v b="$cmp_bytes" 'BEGIN { printf "%.1f", a / b }') : 1)"
echo "  mean PSNR decoded at $RATE bits/pixel: $(mean_psnr compare_high.log) dB"
echo "  mean PSNR decoded at $LOW_RATE bits/pixel: $(mean_psnr compare_low.log) dB"
echo "  decoded frames saved in $OUT: ${KEYWORD}R001 .. ${KEYWORD}R016"

# ---- clip3d: whole clips of any length. ----
CLIP3D="$BUILD/clip3d"
CLIP_KEYWORD=clip
CLIP_FRAMES=40
CLIP_RATE=0.5
CLIP_LOW_RATE=0.1

step "6/11  make_sequence: a synthetic clip of $CLIP_FRAMES frames, ${WIDTH}x${HEIGHT} ($(printf '%s%03d .. %s%03d' "$CLIP_KEYWORD" 1 "$CLIP_KEYWORD" "$CLIP_FRAMES"))"
"$BUILD/make_sequence" "$CLIP_KEYWORD" "$WIDTH" "$HEIGHT" 1 1 "$CLIP_FRAMES"

step "7/11  clip3d encode: the $CLIP_FRAMES frames at $CLIP_RATE bits/pixel into $CLIP_KEYWORD.clip (groups of 16, the last one short)"
"$CLIP3D" encode "$CLIP_KEYWORD" "$CLIP_KEYWORD.clip" --rate "$CLIP_RATE" --quiet
"$CLIP3D" info "$CLIP_KEYWORD.clip"

step "8/11  clip3d cut: the same clip at $CLIP_LOW_RATE bits/pixel, without decoding"
"$CLIP3D" cut "$CLIP_KEYWORD.clip" "${CLIP_KEYWORD}_low.clip" --rate "$CLIP_LOW_RATE"
ls -l "$CLIP_KEYWORD.clip" "${CLIP_KEYWORD}_low.clip"

step "9/11  clip3d decode: back to frames (Y4M, which FFmpeg and players read)"
"$CLIP3D" decode "$CLIP_KEYWORD.clip" "$CLIP_KEYWORD.y4m" --quiet
head -c 60 "$CLIP_KEYWORD.y4m" | head -n 1

step "10/11  clip3d report: one encode at the top rate, every rate decoded from it"
"$CLIP3D" report "$CLIP_KEYWORD" --rates 0.05,0.1,0.25,0.5,1,2 --csv rd.csv --quiet

step "11/11  the web viewer: the page with the clip and its original, served from demo_out/viewer"
if [ -n "$VIEWER_PAGE" ] && [ -f "$VIEWER_PAGE" ]; then
  mkdir -p viewer
  cp "$VIEWER_PAGE" viewer/index.html
  cp "$CLIP_KEYWORD.clip" viewer/sample.clip
  # The frames are Sun raster files: FFmpeg makes the Y4M original the page compares with.
  ffmpeg -v error -y -f image2 -c:v sunrast -i "${CLIP_KEYWORD}%03d" -pix_fmt gray -strict -1 viewer/original.y4m
  echo "  open it with (any static server; opened from disk, pick sample.clip with its button):"
  echo "python3 -m http.server -b 127.0.0.1 -d '$OUT/viewer' 8000 & sleep 1; chromium 'http://127.0.0.1:8000/index.html?clip=sample.clip&original=original.y4m'"
else
  echo "  (no viewer page: 'make viewer' builds it)"
fi
