#!/usr/bin/env bash
# Renders the reference frames (the times of tests/references/times.txt) with this checkout's
# build, replaces each reference that the new frame differs from by more than the
# reference_frames test's tolerance (the others stay as they are, so the commit holds only what
# changed), and writes a before | after | difference sheet of every replaced frame into
# BUILD/reference-changes/ for you to look at before committing them.
#
#   scripts/update-references.sh [BUILD]      (default build; configured if it is not yet)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -gt 1 || ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build=${1:-build}
refs=tests/references

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
# The program, the data set it draws and the keeper of the set.
cmake --build "$build" --target velk velk_pictures velk_music update_references

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
renders=$build/reference-frames
sheets=$build/reference-changes
rm -rf "$renders" "$sheets"
mkdir -p "$renders"
mapfile -t times < <(sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$refs/times.txt")
# Two halves at once: each frame depends on its time alone.
lists=("" "")
for i in "${!times[@]}"; do
  lists[i % 2]+=${lists[i % 2]:+,}${times[i]}
done
pids=()
for k in 0 1; do
  "$build/velk" --data "$build/data" --size 640x480 --render "${lists[k]}" --out "$renders" \
    >"$renders/render-$k.log" 2>&1 &
  pids+=($!)
done
for k in 0 1; do
  if ! wait "${pids[k]}"; then
    tail -n 20 "$renders/render-$k.log" >&2
    echo "update-references: rendering failed (log: $renders/render-$k.log)" >&2
    exit 1
  fi
done
"$build/tests/update_references" update "$refs" "$renders" "$sheets"
git status --short -- "$refs"
