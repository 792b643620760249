#!/usr/bin/env bash
# Runs enc3d, dec3d and clip3d of another build (another processor under an emulator, WebAssembly under
# node, or the software extended type) on every golden case and on the clip3d matrix, and compares their
# files, frames and printed lines (less the timings and the banner's program path) with the golden files
# and with the programs of the reference build, and their failures on the bad inputs of tests/data/bad.
#
#   tools/check_port.sh BUILD_DIR REFERENCE_BUILD_DIR [RUNNER ...]
#
# The programs are BUILD_DIR/enc3d, dec3d and clip3d (with PROGRAM_SUFFIX appended, ".js" for node);
# RUNNER (qemu-aarch64 -L SYSROOT, node, ...) starts them. CLIP_RATES lists the clip3d rates (default
# "0.1 1 40").
set -euo pipefail

build=$(cd "$1" && pwd)
reference=$(cd "$2" && pwd)
shift 2
runner=("$@")
suffix=${PROGRAM_SUFFIX:-}
root=$(cd "$(dirname "$0")/.." && pwd)
golden=$root/tests/data/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

run_port() { "${runner[@]}" "$build/$1$suffix" "${@:2}"; }
run_reference() { "$reference/$1" "${@:2}"; }

# Standard output less the lines that differ by run: timings and the banner's program path.
strip_timing() {
  grep -v -e 'seconds\.$' -e "^Please read the file \`" -e " -u' for command-line usage information\$" || true
}

sha() { sha256sum "$1" | cut -d' ' -f1; }

# ---- Golden compressed files: enc3d in the frames' directory, file and printed lines. ----
declare -A first_of last_of
while IFS=$'\t' read -r case keyword first last bytes smoothing rate file _ file_sha; do
  [ "$case" = case ] && continue
  first_of[$file]=$first
  last_of[$file]=$last
  out=$work/$case.cmp
  (cd "$golden/frames" && run_port enc3d "$keyword" "$out" "$first" "$last" "$bytes" "$rate" "$smoothing") \
    | strip_timing >"$work/enc.port" || { fail "enc3d $case exit status"; continue; }
  (cd "$golden/frames" && run_reference enc3d "$keyword" "$work/ref.cmp" "$first" "$last" "$bytes" "$rate" "$smoothing") \
    | strip_timing >"$work/enc.ref"
  if [ "$(sha "$out")" = "$file_sha" ]; then pass; else fail "enc3d $case: compressed file differs"; fi
  if cmp -s "$work/enc.port" "$work/enc.ref"; then pass; else fail "enc3d $case: printed lines differ"; fi
done <"$golden/files.tsv"

# ---- Golden decodings: saved frames and the compare form's lines. ----
while IFS=$'\t' read -r file rate frames_sha compare; do
  [ "$file" = file ] && continue
  first=${first_of[$file]}
  last=${last_of[$file]}
  keyword=$(basename "$file" .cmp)
  keyword=${keyword%%_r*}
  rm -rf "$work/saved" && mkdir "$work/saved"
  (cd "$work/saved" && run_port dec3d -s "$golden/$file" out "$first" "$last" "$rate" >/dev/null) \
    || { fail "dec3d -s $file at $rate exit status"; continue; }
  saved=$(for f in $(seq "$first" "$last"); do cat "$work/saved/$(printf 'outR%03d' "$f")"; done | sha256sum | cut -d' ' -f1)
  if [ "$saved" = "$frames_sha" ]; then pass; else fail "dec3d -s $file at $rate: frames differ"; fi
  (cd "$golden/frames" && run_port dec3d "$golden/$file" "$keyword" "$first" "$last" "$rate") | strip_timing >"$work/cmp.port"
  if diff -q <(strip_timing <"$golden/$compare") "$work/cmp.port" >/dev/null; then pass; else fail "dec3d $file at $rate: compare lines differ"; fi
done <"$golden/decodes.tsv"

echo "golden cases: $passed passed, $failed failed ($SECONDS s)"

# ---- Bad inputs: every failure of tests/data/bad/cases.tsv gives the same status, lines and messages. ----
bad=$root/tests/data/bad
while IFS=$'\t' read -r name program arguments _; do
  case $name in '#'* | '') continue ;; esac
  for side in port reference; do
    rm -rf "$work/bad_$side" && cp -r "$bad" "$work/bad_$side"
    # shellcheck disable=SC2086
    (cd "$work/bad_$side" && run_$side "$program" $arguments </dev/null >out 2>err; echo "$?" >status) || true
    strip_timing <"$work/bad_$side/out" >"$work/bad_$side/out.stripped"
  done
  same=1
  for part in status out.stripped err; do
    cmp -s "$work/bad_port/$part" "$work/bad_reference/$part" || same=0
  done
  if [ "$same" -eq 1 ]; then pass; else fail "bad input $name: $(cat "$work/bad_port/err" | head -c 200)"; fi
done <"$bad/cases.tsv"

echo "bad inputs: $passed passed, $failed failed in all ($SECONDS s)"

# ---- clip3d: the round-trip matrix (lengths, depths, chroma layouts, sizes), cut and info. ----
# A deterministic Y4M clip: FRAMES DEPTH LAYOUT WIDTH HEIGHT.
write_clip() {
  /usr/bin/python3 - "$@" <<'EOF'
import sys
frames, depth, layout, w, h = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
cs = "420jpeg" if layout == "420" and depth == 8 else layout
if depth > 8:
    cs += ("" if layout == "mono" else "p") + str(depth)
sub = {"mono": None, "420": (2, 2), "444": (1, 1)}[layout]
planes = [(w, h)] + ([] if sub is None else [(-(-w // sub[0]), -(-h // sub[1]))] * 2)
top = (1 << depth) - 1
out = bytearray(("YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s\n" % (w, h, cs)).encode())
for f in range(frames):
    out += b"FRAME\n"
    for p, (pw, ph) in enumerate(planes):
        for y in range(ph):
            for x in range(pw):
                v = ((x * x // 7 + 3 * y + 5 * f + 40 * p) * 37 + (x * y) % 11) % (top + 1)
                out += bytes([v & 0xff]) + (bytes([v >> 8]) if depth > 8 else b"")
sys.stdout.buffer.write(out)
EOF
}

for spec in "1 8 mono 1 1" "15 16 420 33 17" "16 8 444 176 144" "16 8 420 321 243" "40 16 mono 33 17" \
  "17 16 444 1 1" "16 16 mono 176 144" "40 8 420 33 17"; do
  name=$(echo "$spec" | tr ' ' '_')
  dir=$work/clip_$name
  mkdir "$dir"
  write_clip $spec >"$dir/in.y4m"
  mkdir "$dir/port" "$dir/reference"
  for rate in ${CLIP_RATES:-0.1 1 40}; do
    for side in port reference; do
      # Same names on both sides: info prints the file's name.
      (cd "$dir/$side" &&
        run_$side clip3d encode ../in.y4m "r$rate.clip" --rate "$rate" --quiet &&
        run_$side clip3d decode "r$rate.clip" "r$rate.y4m" --quiet &&
        run_$side clip3d cut "r$rate.clip" "r$rate.cut.clip" --rate 0.05 --quiet &&
        run_$side clip3d info "r$rate.clip" >"r$rate.info") || fail "clip3d $spec at $rate: $side exit status"
    done
    for part in clip y4m cut.clip info; do
      if cmp -s "$dir/port/r$rate.$part" "$dir/reference/r$rate.$part"; then pass; else fail "clip3d $spec at $rate: $part differs"; fi
    done
  done
done

echo "clip3d matrix done ($SECONDS s)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
