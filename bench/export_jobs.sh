#!/usr/bin/env bash
# Times --export with --jobs 1, 2 and 4 on all cores and on two (taskset -c TWO_CORES, default
# 0,1; on a shared machine pick two that other work leaves idle), at 640x480 and at 1920x1080
# supersampled twice, wall and CPU (user + system) seconds; every video is checked
# byte-identical to the --jobs 1 one made on as many cores.
# Needs bc and GNU time (/usr/bin/time).
# usage: [TWO_CORES=a,b] bench/export_jobs.sh BUILD_DIR [FPS_SMALL FPS_LARGE]   (defaults 4 and
# 1: the whole show's 272 s at 4 and 1 frames a second, 1088 and 272 frames across every scene)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FPS_SMALL FPS_LARGE]}
fps_small=${2:-4} fps_large=${3:-1}
out=$(mktemp -d /tmp/velk-jobs.XXXXXX)
trap 'rm -rf "$out"' EXIT
export SDL_VIDEODRIVER=offscreen
printf '%-22s %-6s %4s %8s %8s %8s %s\n' export cores jobs wall CPU speed-up identical
for config in "640x480 1 $fps_small" "1920x1080 2 $fps_large"; do
  read -r size ss fps <<<"$config"
  for cores in all "${TWO_CORES:-0,1}"; do
    pin=()
    [ "$cores" = all ] || pin=(taskset -c "$cores")
    base=""
    for jobs in 1 2 4; do
      video=$out/$size-$cores-$jobs.mp4
      /usr/bin/time -o "$out/time" -f '%e %U %S' "${pin[@]}" "$build/velk" --export "$video" \
        --size "$size" --supersample "$ss" --fps "$fps" --jobs "$jobs" --data "$build/data" \
        2>/dev/null
      read -r took user sys <"$out/time"
      [ -n "$base" ] || base=$took
      same=yes
      # x264 shares the picture out by the cores it finds: compare with one job on as many.
      cmp -s "$video" "$out/$size-$cores-1.mp4" || same=NO
      printf '%-22s %-6s %4s %8.1f %8.1f %8.2f %s\n' "$size ss$ss ${fps}fps" "$cores" "$jobs" \
        "$took" "$(echo "$user + $sys" | bc)" "$(echo "$base / $took" | bc -l)" "$same"
    done
  done
done
