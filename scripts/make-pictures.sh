#!/usr/bin/env bash
# Renders the README's strip of frames (docs/strip.jpg) and the program's icon
# (packaging/velk.png) from the show itself. Run after a build; commit what it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
velk=${1:-build/velk}
data=${2:-build/data}
# One frame from each part of the show, in its order; the icon is the title card's word.
times=(5.5 8 13 17 19 29)
icon_time=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
  "$velk" --data "$data" --render "$icon_time,$(IFS=,; echo "${times[*]}")" --out "$tmp" --size 640x480

# Each frame's picture band without the letterbox bars, side by side.
inputs=() filters="" labels=""
for i in "${!times[@]}"; do
  inputs+=(-i "$tmp/frame_${times[$i]}.png")
  filters+="[$i]crop=640:360:0:60,scale=240:-1[f$i];"
  labels+="[f$i]"
done
ffmpeg -v error -y "${inputs[@]}" \
  -filter_complex "${filters}${labels}hstack=inputs=${#times[@]}" -q:v 4 docs/strip.jpg
ffmpeg -v error -y -i "$tmp/frame_${icon_time}.png" -vf "crop=380:380:135:40,scale=256:256" \
  packaging/velk.png
ls -l docs/strip.jpg packaging/velk.png
