#!/usr/bin/env bash
# clip3d on a 64-frame (four-group) 352x288 clip (make_sequence's frames): encode and decode wall seconds
# at 0.5 bits per pixel (best of five, one thread and two, and the ratio of the two), the start alone, and the peak
# resident memory of an encode from a pipe of a 40-frame clip and of ones four and sixteen times as long,
# which the streaming clip file keeps bounded.
# Usage: bench_clip3d.sh BUILD_DIR WORK_DIR (both existing; nothing is built).
set -euo pipefail
BUILD=$1
work=$2
"$BUILD/make_sequence" "$work/clip" 352 288 1 1 64 >/dev/null
"$BUILD/make_sequence" "$work/short" 352 288 1 1 40 >/dev/null

# Wall seconds of the best of five runs of the command, and the peak memory (MB) of the last one.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
best = None
for _ in range(5):
    start = time.monotonic()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    best = seconds if best is None else min(best, seconds)
print(f"{best:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024:.0f}")
PY
}

echo "clip3d, 64 frames (4 groups) of 352x288 (mono, 8-bit) at 0.5 bits per pixel:"
printf '| %-44s | %10s | %10s |\n' "run" "seconds" "peak MB"
printf '|---|---|---|\n'
declare -A seconds
for threads in 1 2; do
  read -r s m < <(measure "$BUILD/clip3d" encode "$work/clip" "$work/c.clip" --rate 0.5 --threads $threads --quiet --force)
  seconds[encode$threads]=$s
  printf '| %-44s | %10s | %10s |\n' "encode, $threads thread(s)" "$s" "$m"
  read -r s m < <(measure "$BUILD/clip3d" decode "$work/c.clip" "$work/back.y4m" --threads $threads --quiet --force)
  seconds[decode$threads]=$s
  printf '| %-44s | %10s | %10s |\n' "decode to Y4M, $threads thread(s)" "$s" "$m"
done
# Starting clip3d alone (no file read), which every run above pays once and which does not divide.
read -r s m < <(measure "$BUILD/clip3d" --version)
printf '| %-44s | %10s | %10s |\n' "start (clip3d --version)" "$s" "$m"
for step in encode decode; do
  printf '| %-44s | %10s | %10s |\n' "$step, 1 thread / 2 threads (x)" \
    "$(/usr/bin/python3 -c "print(f'{${seconds[${step}1]} / ${seconds[${step}2]}:.2f}')")" "-"
done
# A 40-frame clip as Y4M, and four and sixteen times as many (the frames repeated), each encoded from a
# pipe at 4 bits per pixel, where the coded bytes weigh most; clip3d's own peak memory.
"$BUILD/clip3d" encode "$work/short" "$work/c.clip" --rate 0.5 --quiet --force
"$BUILD/clip3d" decode "$work/c.clip" "$work/x1.y4m" --quiet --force
header=$(head -1 "$work/x1.y4m" | wc -c)
for times in 4 16; do
  {
    cat "$work/x1.y4m"
    for ((i = 1; i < times; ++i)); do tail -c +"$((header + 1))" "$work/x1.y4m"; done
  } >"$work/x$times.y4m"
done
for times in 1 4 16; do
  kb=$( { cat "$work/x$times.y4m" | /usr/bin/time -f %M "$BUILD/clip3d" encode - "$work/p.clip" --rate 4 --threads 2 \
    --quiet --force; } 2>&1)
  printf '| %-44s | %10s | %10s |\n' "encode from a pipe, $((40 * times)) frames, 4 bpp, 2 threads" "-" "$((kb / 1024))"
done
