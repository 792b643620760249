#!/usr/bin/env bash
# The GStreamer plugin against clip3d: decoding (through decodebin and at a lower rate) gives clip3d
# decode's frames, the encoder and muxer write clip3d encode's bytes, the demuxer reads from a file only
# the bytes a rate needs, a damaged and a cut-short clip play their whole groups, refused files end the
# pipeline, and the elements document themselves.
# Usage: gst_plugin_test.sh CASE (decode_FORMAT, encode_FORMAT, pull_vN, damaged_vN, truncated_vN,
# refused, inspect, play), with CLIP3D, GST_PLUGIN_PATH, PULL_TEST, REFUSED_TEST and WORK_DIR set. `play` plays a clip with gst-play-1.0 under Xvfb and keeps a
# screenshot of it in play.png (PLAY_CLIP names another clip to play, as for docs/gst_play.png).
set -euo pipefail

case_name=$1
work="$WORK_DIR/$case_name"
rm -rf "$work" && mkdir -p "$work" && cd "$work"

width=176 height=144 frames=40 # groups of 16, 16 and 8 frames

fail() { echo "FAIL: $*" >&2; exit 1; }

# The raw format, y4m colour space and caps extras of each test format.
format_of() {
  case $1 in
  mono8) echo "GRAY8 mono" ;;
  i420) echo "I420 420jpeg chroma-site=jpeg" ;;
  i420_10) echo "I420_10LE 420p10 chroma-site=jpeg" ;;
  y444_12) echo "Y444_12LE 444p12" ;;
  *) fail "no format $1" ;;
  esac
}

# frames.raw: moving test frames; in.y4m: the same for clip3d.
make_frames() {
  read -r gst_format y4m_space extra <<<"$(format_of "$1")"
  caps="video/x-raw,format=$gst_format,width=$width,height=$height,framerate=25/1${extra:+,$extra}"
  gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=ball motion=sweep ! "$caps" ! \
    filesink location=frames.raw >/dev/null
  frame_size=$(($(stat -c %s frames.raw) / frames))
  {
    printf 'YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n' $width $height "$y4m_space"
    for ((i = 0; i < frames; i++)); do
      printf 'FRAME\n'
      dd if=frames.raw bs=$frame_size skip=$i count=1 status=none
    done
  } >in.y4m
}

# The frames of a y4m file without its headers.
y4m_frames() {
  local header_size
  header_size=$(head -n 1 "$1" | wc -c)
  tail -c +$((header_size + 1)) "$1" | python3 -c '
import sys
data = sys.stdin.buffer.read()
sys.stdout.buffer.write(b"".join(part for part in data.split(b"FRAME\n") if part))'
}

expect_same() { cmp "$1" "$2" >/dev/null || fail "$3: $1 and $2 differ ($(stat -c %s "$1") and $(stat -c %s "$2") bytes)"; }

case $case_name in
decode_gray10)
  # No raw format holds 10-bit mono: GRAY16, the samples scaled up to 16 bits (top bits repeated below).
  python3 - <<'PY'
import struct
w, h = 176, 144
with open("in.y4m", "wb") as out:
    out.write(b"YUV4MPEG2 W176 H144 F25:1 Ip A1:1 Cmono10\n")
    for f in range(40):
        out.write(b"FRAME\n" + struct.pack("<%dH" % (w * h), *(((x * 7 + y * 3 + f * 11) ^ (x * y)) % 1024
                                                                for y in range(h) for x in range(w))))
PY
  "$CLIP3D" encode in.y4m in.clip --rate 1 --quiet
  "$CLIP3D" decode in.clip all.y4m --quiet
  y4m_frames all.y4m | python3 -c '
import sys, array
samples = array.array("H", sys.stdin.buffer.read())
sys.stdout.buffer.write(array.array("H", (v << 6 | v >> 4 for v in samples)).tobytes())' >all.expected
  gst-launch-1.0 -q filesrc location=in.clip ! decodebin ! video/x-raw,format=GRAY16_LE ! filesink location=all.raw
  expect_same all.raw all.expected "decodebin of a 10-bit mono clip"
  ;;
decode_*)
  make_frames "${case_name#decode_}"
  "$CLIP3D" encode in.y4m in.clip --rate 0.5 --quiet
  "$CLIP3D" decode in.clip all.y4m --quiet
  "$CLIP3D" decode in.clip low.y4m --rate 0.2 --quiet
  y4m_frames all.y4m >all.expected
  y4m_frames low.y4m >low.expected
  gst-launch-1.0 -q filesrc location=in.clip ! decodebin ! filesink location=all.raw
  expect_same all.raw all.expected "decodebin at the coded rate"
  # From a pipe, which the demuxer cannot pull from: the groups as they come.
  gst-launch-1.0 -q fdsrc fd=0 ! decodebin ! filesink location=piped.raw <in.clip
  expect_same piped.raw all.expected "decodebin from a pipe"
  # Demuxed and muxed again: the same file.
  gst-launch-1.0 -q filesrc location=in.clip ! lgclipdemux ! lgclipmux ! filesink location=remuxed.clip
  expect_same remuxed.clip in.clip "lgclipdemux ! lgclipmux"
  gst-launch-1.0 -q filesrc location=in.clip ! lgclipdemux ! lgclipdec rate=0.2 ! filesink location=low.raw
  expect_same low.raw low.expected "lgclipdec rate=0.2"
  "$CLIP3D" decode in.clip small.y4m --scale 2 --frame-step 4 --quiet
  y4m_frames small.y4m >small.expected
  gst-launch-1.0 -q filesrc location=in.clip ! lgclipdemux ! lgclipdec scale=2 frame-step=4 ! \
    filesink location=small.raw
  expect_same small.raw small.expected "lgclipdec scale=2 frame-step=4"
  ;;
encode_*)
  make_frames "${case_name#encode_}"
  frame_size=$(($(stat -c %s frames.raw) / frames))
  encode_both() { # clip3d options, then the encoder's properties
    local options=$1 properties=$2
    # lgclipenc writes the library's default version, 3.
    # shellcheck disable=SC2086
    "$CLIP3D" encode in.y4m expected.clip $options --clip-version 3 --quiet --force
    # shellcheck disable=SC2086
    gst-launch-1.0 -q filesrc location=frames.raw blocksize=$frame_size ! "$caps" ! lgclipenc $properties ! \
      lgclipmux ! filesink location=out.clip
    expect_same out.clip expected.clip "lgclipenc $properties"
  }
  encode_both "--rate 0.5" "rate=0.5"
  encode_both "--rate 2 --psnr 33 --psnr-per-group --smoothing 2 --threads 1" \
    "rate=2 psnr=33 psnr-kind=group smoothing=2 threads=1"
  ;;
pull_v*)
  # From a file at a lower rate the demuxer pulls only what the rate needs (one range of each version 3
  # record, each plane's first bytes of a version 2 one), and the frames are clip3d decode's at it.
  version=${case_name#pull_v}
  version=${version%_mono}
  if [[ $case_name == *_mono ]]; then make_frames mono8; else make_frames i420; fi
  "$CLIP3D" encode in.y4m in.clip --rate 1 --clip-version "$version" --quiet
  "$CLIP3D" decode in.clip all.y4m --quiet
  y4m_frames all.y4m >all.expected
  for rate in 0.1 0.35 1; do
    "$CLIP3D" decode in.clip low.y4m --rate $rate --quiet --force
    y4m_frames low.y4m >low.expected
    for pipeline in direct decodebin; do
      "$PULL_TEST" in.clip $rate low.raw $pipeline || fail "$pipeline at $rate: the bytes pulled"
      expect_same low.raw low.expected "$pipeline at $rate"
    done
  done
  # The decoder's rate changed while playing, once group 1's first frame is out: the groups after are
  # read and decoded at the new one.
  "$CLIP3D" decode in.clip low.y4m --rate 0.1 --quiet --force
  y4m_frames low.y4m | head -c $(($(stat -c %s all.expected) * 16 / frames)) >changed.expected
  "$CLIP3D" decode in.clip low.y4m --rate 0.35 --quiet --force
  y4m_frames low.y4m | tail -c +$(($(stat -c %s all.expected) * 16 / frames + 1)) >>changed.expected
  "$PULL_TEST" in.clip 0.1 changed.raw direct 0.35 || fail "0.1, then 0.35 while playing: the bytes pulled"
  expect_same changed.raw changed.expected "0.1, then 0.35 while playing"
  # The demuxer's own rate, with a decoder that decodes whatever comes.
  "$CLIP3D" decode in.clip low.y4m --rate 0.2 --quiet --force
  y4m_frames low.y4m >low.expected
  gst-launch-1.0 -q filesrc location=in.clip ! lgclipdemux rate=0.2 ! lgclipdec ! filesink location=low.raw
  expect_same low.raw low.expected "lgclipdemux rate=0.2"
  # Whole from a pipe, and remuxed: the same file; also a clip cut to a lower rate (version 3: each
  # record cut short, its layer table with it), and from a pipe in pieces of 13 bytes that split the
  # records' heads anywhere.
  gst-launch-1.0 -q fdsrc fd=0 ! decodebin ! filesink location=piped.raw <in.clip
  expect_same piped.raw all.expected "decodebin from a pipe"
  "$CLIP3D" cut in.clip cut.clip --rate 0.3 --quiet
  "$CLIP3D" decode cut.clip cut.y4m --quiet
  y4m_frames cut.y4m >cut.expected
  gst-launch-1.0 -q filesrc location=cut.clip ! decodebin ! filesink location=cut.raw
  expect_same cut.raw cut.expected "decodebin of a cut clip"
  for clip in in.clip cut.clip; do
    gst-launch-1.0 -q filesrc location=$clip ! lgclipdemux ! lgclipmux ! filesink location=remuxed.clip
    expect_same remuxed.clip $clip "lgclipdemux ! lgclipmux"
    gst-launch-1.0 -q fdsrc fd=0 blocksize=13 ! lgclipdemux ! lgclipmux ! filesink location=remuxed.clip <$clip
    expect_same remuxed.clip $clip "lgclipdemux ! lgclipmux from a pipe"
  done
  ;;
damaged_v* | truncated_v*)
  version=${case_name#*_v}
  make_frames i420
  "$CLIP3D" encode in.y4m in.clip --rate 0.5 --clip-version "$version" --quiet
  "$CLIP3D" decode in.clip all.y4m --quiet
  y4m_frames all.y4m >all.raw
  frame_bytes=$(($(stat -c %s all.raw) / frames))
  # Where group 2's record starts and ends, from the index (version 3: the first record's offset, then
  # per record its head, first layer and layer sizes as varints and its rate).
  read -r group2 group3 < <(python3 - in.clip "$version" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
index = struct.unpack_from("<Q", data, len(data) - 12)[0]
if sys.argv[2] == "2":
    offsets = struct.unpack_from("<3Q", data, index + 16)
else:
    at, offsets = index + 24, [struct.unpack_from("<Q", data, index + 16)[0]]
    def varint():
        global at
        value, shift = 0, 0
        while True:
            byte = data[at]; at += 1
            value |= (byte & 0x7F) << shift; shift += 7
            if byte < 0x80: return value
    for _ in range(2):
        head, _first, layers = varint(), varint(), varint()
        at += 4
        offsets.append(offsets[-1] + head + layers)
print(offsets[1], offsets[2])
PY
  )
  cp in.clip bad.clip
  if [[ $case_name == damaged_* ]]; then
    # A byte changed in group 2 (its streams: the decoder finds it; its fields: the demuxer does, and
    # skips it by the index): groups 1 and 3 play.
    { head -c $((16 * frame_bytes)) all.raw; tail -c $((8 * frame_bytes)) all.raw; } >expected.raw
    while IFS=: read -r at warning; do
      cp in.clip bad.clip
      printf '\x5a' | dd of=bad.clip bs=1 seek=$at conv=notrunc status=none
      gst-launch-1.0 filesrc location=bad.clip ! decodebin ! filesink location=out.raw >log.txt 2>&1 ||
        fail "the pipeline failed: $(cat log.txt)"
      grep -q "$warning" log.txt || fail "no warning '$warning': $(cat log.txt)"
      expect_same out.raw expected.raw "the whole groups of bad.clip (byte $at changed)"
    done <<EOF_CASES
$(((group2 + group3) / 2)):Group 2 of the clip does not decode: skipped
$((group2 + 13)):Group 2 of the clip file is damaged: skipped
EOF_CASES
  else
    # Cut inside group 3: groups 1 and 2 play.
    head -c $((group3 + 100)) in.clip >bad.clip
    head -c $((32 * frame_bytes)) all.raw >expected.raw
    gst-launch-1.0 filesrc location=bad.clip ! decodebin ! filesink location=out.raw >log.txt 2>&1 ||
      fail "the pipeline failed: $(cat log.txt)"
    grep -q "cut short in its group 3" log.txt || fail "no warning for group 3: $(cat log.txt)"
    # The same from a pipe.
    gst-launch-1.0 fdsrc fd=0 ! decodebin ! filesink location=piped.raw <bad.clip >log.txt 2>&1 ||
      fail "the pipeline from a pipe failed: $(cat log.txt)"
    grep -q "cut short in its group 3" log.txt || fail "no warning for group 3 from a pipe: $(cat log.txt)"
    expect_same piped.raw expected.raw "the whole groups of $case_name.clip from a pipe"
  fi
  expect_same out.raw expected.raw "the whole groups of $case_name.clip"
  ;;
refused)
  # Files the demuxer refuses, each with its reason: the pipeline fails, nothing crashes.
  make_frames mono8
  "$CLIP3D" encode in.y4m v1.clip --rate 0.5 --clip-version 1 --quiet
  "$CLIP3D" encode in.y4m v2.clip --rate 0.5 --clip-version 2 --quiet
  cp v2.clip header.clip
  printf '\x07' | dd of=header.clip bs=1 seek=17 conv=notrunc status=none # the frame rate
  head -c 30 v2.clip >short.clip
  head -c 5000 "$CLIP3D" >program.bin
  # gst-launch-1.0 itself now and then does not exit after an error while prerolling (with GStreamer's own
  # demuxers too; docs/gstreamer.md): the time limit ends it, and its message still tells. A program
  # that waits on the bus itself refuses each file many times, from a pipe and from the file: each run
  # must end with the error.
  while IFS=: read -r file message; do
    if timeout 10 gst-launch-1.0 filesrc location=$file ! lgclipdemux ! fakesink >log.txt 2>&1; then
      fail "$file played"
    fi
    grep -q "$message" log.txt || fail "$file: no '$message': $(cat log.txt)"
    if timeout 10 gst-launch-1.0 fdsrc fd=0 ! lgclipdemux ! fakesink <$file >log.txt 2>&1; then
      fail "$file played from a pipe"
    fi
    grep -q "$message" log.txt || fail "$file from a pipe: no '$message': $(cat log.txt)"
    "$REFUSED_TEST" $file "$message" 25 || fail "$file: a refusal did not end the pipeline"
  done <<EOF_CASES
v1.clip:Clip file version 1 is not read here
header.clip:header is damaged
short.clip:ends before its header does
program.bin:Not a clip file
EOF_CASES
  ;;
inspect)
  gst-inspect-1.0 lossygray >plugin.txt
  for element in lgclipdemux lgclipdec lgclipenc lgclipmux lgclip; do
    grep -q "$element" plugin.txt || fail "the plugin lacks $element"
  done
  # Each element's properties, as gst-inspect-1.0 documents them.
  for pair in lgclipdemux:rate lgclipdec:rate lgclipdec:scale lgclipdec:frame-step lgclipenc:rate lgclipenc:psnr \
    lgclipenc:psnr-kind lgclipenc:threads; do
    gst-inspect-1.0 "${pair%%:*}" >element.txt
    grep -q "^  ${pair#*:} *:" element.txt || fail "${pair%%:*} documents no ${pair#*:}"
  done
  ;;
play)
  command -v Xvfb >/dev/null && command -v gst-play-1.0 >/dev/null && command -v import >/dev/null || {
    echo "skipped: needs Xvfb, gst-play-1.0 and imagemagick's import"
    exit 0
  }
  clip=${PLAY_CLIP:-}
  if [ -z "$clip" ]; then
    make_frames i420
    "$CLIP3D" encode in.y4m in.clip --rate 0.5 --quiet
    clip=$work/in.clip
  fi
  # A display of its own: Xvfb picks a free number and writes it to display.txt.
  Xvfb -displayfd 3 -screen 0 400x300x24 -nolisten tcp 3>display.txt 2>xvfb.log &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  for ((i = 0; i < 50; i++)); do
    [ -s display.txt ] && break
    sleep 0.1
  done
  [ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
  export DISPLAY=":$(cat display.txt)"
  timeout 60 gst-play-1.0 --no-interactive "$clip" >play.log 2>&1 &
  player=$!
  # The first screenshot with a picture in it (the screen is one colour before and after).
  while kill -0 $player 2>/dev/null; do
    import -window root shot.png 2>/dev/null || true
    if [ -s shot.png ] && [ "$(identify -format %k shot.png)" -gt 16 ]; then
      mv shot.png play.png
      break
    fi
    sleep 0.2
  done
  wait $player || fail "gst-play-1.0 failed: $(cat play.log)"
  grep -q "Reached end of play list" play.log || fail "gst-play-1.0 did not play to the end: $(cat play.log)"
  ! grep -qi "error" play.log || fail "gst-play-1.0 reported an error: $(cat play.log)"
  [ -s play.png ] || fail "no screenshot showed the clip"
  ;;
*) fail "no case $case_name" ;;
esac
echo "ok $case_name"
