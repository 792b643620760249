#!/usr/bin/env bash
# The main job on built-in sample data, in one screenful: a 16-frame sample sequence coded with enc3d,
# decoded with dec3d at the coded rate and at a lower one from the same file (each frame's PSNR against
# the original), and the decoded frames saved; then clip3d on a 40-frame clip: encode, cut to a lower
# rate without decoding, decode to Y4M, and the rate-distortion report. Each program's own console
# output goes to a log beside its files; the screen gets what the codec did. Last, one line about the
# web viewer: how to open it on the clip when `make viewer` has built its page, else how to build it.
# Run by `make demo` as ./tools/demo.sh BUILD_DIR [VIEWER_PAGE]; every file it makes goes to demo_out/
# at the top of the repository.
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

# run LOG COMMAND...: the command with its console output in demo_out/LOG; on failure that output is shown.
run() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "demo: '$*' failed (its output is above and in $OUT/$log)" >&2
    exit 1
  fi
}
section() { printf '\n%s\n' "$*"; }
# line LABEL TEXT: one result, its label in a column of its own.
line() { printf '  %-16s %s\n' "$1" "$2"; }
# bytes FILE: its size.
bytes() { wc -c <"$1" | tr -d ' '; }
# ratio A B: A / B to one decimal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
# PSNRs of a dec3d compare log, eight frames a line, then their mean.
frame_psnrs() {
  awk '/PSNR =/ { for (i = 1; i < NF; i++) if ($i == "PSNR") { p[++n] = $(i + 2); s += $(i + 2) } }
       END { for (i = 1; i <= n; i++) printf "%s%5.2f%s", (i % 8 == 1 ? "                   " : " "), p[i], (i % 8 == 0 || i == n ? "\n" : "")
             if (n) printf "                   mean %.2f dB\n", s / n; else print "                   no PSNR found" }' "$1"
}

rm -rf "$OUT"
mkdir -p "$OUT"
cd "$OUT"
echo "lossy_gray demo: every file it makes is in demo_out/, each program's own output in demo_out/*.log"

raw_bytes=$((WIDTH * HEIGHT * 16))
section "enc3d and dec3d: one group of 16 gray frames, ${WIDTH}x${HEIGHT} (make_sequence: ${KEYWORD}001 .. ${KEYWORD}016)"
run make_sequence.log "$BUILD/make_sequence" "$KEYWORD" "$WIDTH" "$HEIGHT" 1
line original "16 frames, $raw_bytes bytes of pixels"
run enc3d.log "$BUILD/enc3d" "$KEYWORD" "$KEYWORD.cmp" 1 16 1 "$RATE" 0
cmp_bytes=$(bytes "$KEYWORD.cmp")
line "enc3d at $RATE" "$KEYWORD.cmp: $cmp_bytes bytes ($(ratio "$raw_bytes" "$cmp_bytes") : 1)"
run dec3d_high.log "$BUILD/dec3d" "$KEYWORD.cmp" "$KEYWORD" 1 16 "$RATE"
line "dec3d at $RATE" "PSNR of each frame against the original (dB):"
frame_psnrs dec3d_high.log
run dec3d_low.log "$BUILD/dec3d" "$KEYWORD.cmp" "$KEYWORD" 1 16 "$LOW_RATE"
line "dec3d at $LOW_RATE" "the same file read only up to $LOW_RATE bits per pixel (no re-coding):"
frame_psnrs dec3d_low.log
run dec3d_save.log "$BUILD/dec3d" -s "$KEYWORD.cmp" "$KEYWORD" 1 16 "$RATE"
line "dec3d -s" "the frames decoded at $RATE saved as ${KEYWORD}R001 .. ${KEYWORD}R016"

# ---- clip3d: whole clips of any length. ----
CLIP3D="$BUILD/clip3d"
CLIP=clip
CLIP_FRAMES=40
CLIP_RATE=0.5
CLIP_LOW_RATE=0.1
clip_raw=$((WIDTH * HEIGHT * CLIP_FRAMES))
section "clip3d: a clip of $CLIP_FRAMES frames, ${WIDTH}x${HEIGHT}, coded in groups of 16 (the last one short)"
run make_clip.log "$BUILD/make_sequence" "$CLIP" "$WIDTH" "$HEIGHT" 1 1 "$CLIP_FRAMES"
run clip_encode.log "$CLIP3D" encode "$CLIP" "$CLIP.clip" --rate "$CLIP_RATE" --quiet
clip_bytes=$(bytes "$CLIP.clip")
line "encode at $CLIP_RATE" "$CLIP.clip: $clip_bytes bytes ($(ratio "$clip_raw" "$clip_bytes") : 1)"
run clip_info.log "$CLIP3D" info "$CLIP.clip"
run clip_cut.log "$CLIP3D" cut "$CLIP.clip" "${CLIP}_low.clip" --rate "$CLIP_LOW_RATE"
line "cut to $CLIP_LOW_RATE" "${CLIP}_low.clip: $(bytes "${CLIP}_low.clip") bytes, made from $CLIP.clip without decoding it"
run clip_decode.log "$CLIP3D" decode "$CLIP.clip" "$CLIP.y4m" --quiet
line decode "$CLIP.y4m (Y4M, which FFmpeg and players read): $(head -c 60 "$CLIP.y4m" | head -n 1)"
line report "one encode at the top rate, every rate decoded from it (also in rd.csv):"
run clip_report.log "$CLIP3D" report "$CLIP" --rates 0.05,0.1,0.25,0.5,1,2 --csv rd.csv --quiet
sed -e 's/^/    /' -e 's/^ *$//' clip_report.log

echo
if [ -n "$VIEWER_PAGE" ] && [ -f "$VIEWER_PAGE" ]; then
  mkdir -p viewer
  cp "$VIEWER_PAGE" viewer/index.html
  cp "$CLIP.clip" viewer/sample.clip
  # The frames are Sun raster files: FFmpeg makes the Y4M original the page compares with.
  ffmpeg -v error -y -f image2 -c:v sunrast -i "${CLIP}%03d" -pix_fmt gray -strict -1 viewer/original.y4m
  echo "The viewer on $CLIP.clip: python3 -m http.server -b 127.0.0.1 -d '$OUT/viewer' 8000 & sleep 1; chromium 'http://127.0.0.1:8000/index.html?clip=sample.clip&original=original.y4m'"
else
  echo "To play $CLIP.clip at any rate beside its original in a browser: 'make viewer' (emscripten), then 'make demo' again."
fi
