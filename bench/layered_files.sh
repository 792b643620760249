#!/usr/bin/env bash
# Layered clip files (version 3) against fresh encodes, on the four real 4:2:0 clips of
# tools/fetch_footage.sh: `clip3d report --log-rates` codes each clip once at RATE (default 1 bit per
# luma pixel) and reads it at 13 rates from RATE/64 up to RATE, each beside a fresh encode at that rate
# by the shared rule; this prints, per clip and rate, the PSNR of the read and the fresh encode's (the
# PSNR of the mean all-plane MSE, FFmpeg's "average"), their difference, and the file's size against
# version 2's at RATE. Usage: bench/layered_files.sh [BUILD_DIR] (FRAMES: frames of each clip, default
# 80; RATE; THREADS, default 2). The reports stay in $WORK (default: a temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$root/build}" && pwd)
FRAMES=${FRAMES:-80}
RATE=${RATE:-1}
THREADS=${THREADS:-2}
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
command -v ffmpeg >/dev/null || { echo "layered_files.sh: needs ffmpeg" >&2; exit 1; }

# name: file in footage/ (what it shows)
clips=("realshort:realshort.mp4" "city:cityCC0.mpg" "static:vtest.avi" "scenecut:scenecut.mkv")
measured=()
for entry in "${clips[@]}"; do
  name=${entry%%:*} file=$root/footage/${entry#*:}
  if [ ! -f "$file" ]; then
    echo "layered_files.sh: $file is missing (run tools/fetch_footage.sh); $name skipped" >&2
    continue
  fi
  # The first FRAMES frames as FFmpeg gives them (what clip3d reads of the file, to the frame).
  ffmpeg -nostdin -v error -y -i "$file" -frames:v "$FRAMES" -pix_fmt yuv420p -f yuv4mpegpipe "$work/$name.y4m"
  "$BUILD/clip3d" report "$work/$name.y4m" --log-rates "$RATE" --threads "$THREADS" --csv "$work/$name.csv" \
    --json "$work/$name.json" --force >"$work/$name.txt"
  measured+=("$name")
done
[ ${#measured[@]} -gt 0 ] || { echo "layered_files.sh: no clip to measure" >&2; exit 1; }

/usr/bin/python3 - "$work" "${measured[@]}" <<'PY'
import json, sys
work, names = sys.argv[1], sys.argv[2:]
reports = {n: json.load(open(f"{work}/{n}.json")) for n in names}
first = reports[names[0]]
print("| rate (bpp) | " + " | ".join(f"{n}: read / fresh dB (diff)" for n in names) + " |")
print("| --- |" + " --- |" * len(names))
worst = {n: 0.0 for n in names}
for i, row in enumerate(first["rows"]):
    cells = []
    for n in names:
        r = reports[n]["rows"][i]
        read = r["planes"]["all"]["psnr_of_mean_mse"]
        diff = read - r["fresh_psnr_of_mean_mse"]
        worst[n] = min(worst[n], diff)
        cells.append(f"{read:.2f} / {r['fresh_psnr_of_mean_mse']:.2f} ({diff:+.2f})")
    print(f"| {row['rate_asked']:.4g} | " + " | ".join(cells) + " |")
sizes = []
for n in names:
    r = reports[n]
    f = r["file"]
    sizes.append(f"{100 * (f['bytes'] / f['version_2_bytes'] - 1):+.2f}% ({f['bytes']} vs {f['version_2_bytes']})")
print("| v3 file vs v2 | " + " | ".join(sizes) + " |")
print("| worst diff | " + " | ".join(f"{worst[n]:+.3f} dB" for n in names) + " |")
print("\n" + ", ".join(f"{n}: {r['frames']} frames of {r['width']}x{r['height']}" for n, r in reports.items()))
PY
echo "reports: $work"
