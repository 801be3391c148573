#!/usr/bin/env bash
# Renders every quarter pattern (0 to 36) with this checkout's build and with REV's, and compares
# each pair over the letterbox band: the largest channel difference and the share of pixels more
# than 2 levels apart. Fails when any frame has more than 0.1 % of its band over that.
#
#   scripts/compare-frames.sh REV [WxH]      (default size 640x480)
#
# REV is built in a worktree of its own under /tmp/velk-compare-<commit> (with ccache where it is
# installed) and its frames are kept there, so comparing against the same REV again only renders
# this build; the frames of a checkout without changes are kept as its commit's, so comparing the
# next change against it builds nothing old.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || $# -gt 2 || $1 == -h || $1 == --help ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
size=${2:-640x480}
if ! [[ $size =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "compare-frames: '$size' is not a size WxH" >&2
  exit 2
fi
if ! commit=$(git rev-parse --verify --quiet "$1^{commit}"); then
  echo "compare-frames: '$1' is not a commit of this repository" >&2
  exit 2
fi
short=${commit:0:12}
base=/tmp/velk-compare-$short

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1

times=()
for ((q = 0; q <= 144; q++)); do
  times+=("$(awk -v q="$q" 'BEGIN { printf "%g", q / 4 }')")
done
time_list=$(IFS=,; echo "${times[*]}")

cmake_args=(-G Ninja)
# ccache shares objects between the worktrees where it is installed; the build works without it.
if command -v ccache >/dev/null; then
  cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Builds the program and its data in SRC/build; the data targets may not exist in older commits.
build_velk() {
  local src=$1
  if [[ ! -f $src/build/build.ninja ]]; then
    cmake -S "$src" -B "$src/build" "${cmake_args[@]}" >/dev/null
  fi
  local targets=(velk)
  for t in velk_pictures velk_music frame_diff; do
    if ninja -C "$src/build" -t query "$t" >/dev/null 2>&1; then
      targets+=("$t")
    fi
  done
  cmake --build "$src/build" --target "${targets[@]}" >"$src/build/compare-frames-build.log" 2>&1 || {
    tail -n 30 "$src/build/compare-frames-build.log" >&2
    echo "compare-frames: the build in $src failed (log: $src/build/compare-frames-build.log)" >&2
    exit 2
  }
}

render_all() {
  local src=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  "$src/build/velk" --data "$src/build/data" --size "$size" --render "$time_list" --out "$out" \
    >"$out/render.log" 2>&1 || {
    tail -n 20 "$out/render.log" >&2
    echo "compare-frames: rendering with $src/build/velk failed" >&2
    exit 2
  }
}

# The old build: a detached worktree, kept with its frames for the next comparison.
old_frames=$base/frames-$size
if [[ ! -f $old_frames/done ]]; then
  if [[ ! -d $base/src ]]; then
    mkdir -p "$base"
    git worktree add --detach "$base/src" "$commit" >/dev/null
  fi
  echo "compare-frames: building $short in $base/src"
  # Paths under the worktree hash as relative ones, so ccache shares objects between worktrees.
  CCACHE_BASEDIR=$base/src CCACHE_NOHASHDIR=1 build_velk "$base/src"
  echo "compare-frames: rendering ${#times[@]} frames with $short"
  render_all "$base/src" "$old_frames"
  touch "$old_frames/done"
fi

echo "compare-frames: building this checkout"
build_velk "$PWD"
# One folder per checkout: two checkouts compared against one commit at once must not share it.
new_frames=$base/current-$size-$(printf '%s' "$PWD" | md5sum | cut -c1-8)
echo "compare-frames: rendering ${#times[@]} frames with this checkout"
render_all "$PWD" "$new_frames"
# A checkout without changes to tracked files is its commit: keep its frames as that commit's,
# so the next change can be compared against it without building it again.
if [[ -z $(git status --porcelain --untracked-files=no) ]]; then
  head=$(git rev-parse HEAD)
  kept=/tmp/velk-compare-${head:0:12}/frames-$size
  if [[ ! -f $kept/done ]]; then
    rm -rf "$kept"
    mkdir -p "$(dirname "$kept")"
    cp -r "$new_frames" "$kept"
    touch "$kept/done"
  fi
fi

printf '%-8s %8s %10s\n' pattern largest 'over 2 (%)'
failed=0 identical=0 largest_all=0 share_all=0
for t in "${times[@]}"; do
  a=$old_frames/frame_$t.png b=$new_frames/frame_$t.png
  if cmp -s "$a" "$b"; then
    identical=$((identical + 1))
    printf '%-8s %8s %10s\n' "$t" 0 0
    continue
  fi
  status=0
  result=$(build/tools/frame_diff/frame_diff "$a" "$b") || status=$?
  if [[ $status -ge 2 ]]; then
    echo "compare-frames: cannot compare frame $t" >&2
    exit 2
  fi
  read -r largest share <<<"$result"
  mark=""
  if [[ $status -eq 1 ]]; then
    mark="  OVER THE LIMIT"
    failed=$((failed + 1))
  fi
  printf '%-8s %8s %10s%s\n' "$t" "$largest" "$share" "$mark"
  ((largest > largest_all)) && largest_all=$largest
  share_all=$(awk -v a="$share_all" -v b="$share" 'BEGIN { print (b > a) ? b : a }')
done
echo "compare-frames: ${#times[@]} frames against $short at $size: $identical byte-identical" \
  "(as files), largest difference $largest_all, largest share over 2 levels $share_all %," \
  "$failed over the limit of 0.1 %"
echo "compare-frames: frames in $old_frames and $new_frames"
[[ $failed -eq 0 ]]
