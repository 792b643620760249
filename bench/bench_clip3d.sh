#!/usr/bin/env bash
# clip3d on a 40-frame 352x288 clip (make_sequence's frames): encode and decode wall seconds at 0.5 bits
# per pixel (best of three, one thread and two), and the peak resident memory of an encode from a pipe
# of that clip and of ones four and sixteen times as long, which the streaming clip file keeps bounded.
# Usage: bench_clip3d.sh BUILD_DIR WORK_DIR (both existing; nothing is built).
set -euo pipefail
BUILD=$1
work=$2
"$BUILD/make_sequence" "$work/clip" 352 288 1 1 40 >/dev/null

# Wall seconds of the best of three runs of the command, and the peak memory (MB) of the last one.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
best = None
for _ in range(3):
    start = time.monotonic()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    best = seconds if best is None else min(best, seconds)
print(f"{best:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024:.0f}")
PY
}

echo "clip3d, 40 frames of 352x288 (mono, 8-bit) at 0.5 bits per pixel:"
printf '| %-44s | %10s | %10s |\n' "run" "seconds" "peak MB"
printf '|---|---|---|\n'
for threads in 1 2; do
  read -r s m < <(measure "$BUILD/clip3d" encode "$work/clip" "$work/c.clip" --rate 0.5 --threads $threads --quiet --force)
  printf '| %-44s | %10s | %10s |\n' "encode, $threads thread(s)" "$s" "$m"
  read -r s m < <(measure "$BUILD/clip3d" decode "$work/c.clip" "$work/back.y4m" --threads $threads --quiet --force)
  printf '| %-44s | %10s | %10s |\n' "decode to Y4M, $threads thread(s)" "$s" "$m"
done
# The same frames as Y4M, and four and sixteen times as many (the frames repeated), each encoded from a
# pipe at 4 bits per pixel, where the coded bytes weigh most; clip3d's own peak memory.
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
