#!/usr/bin/env bash
# Renders a few frames under valgrind's memcheck and fails on any memory error or definitely lost
# block whose first frame past the allocator is in this project's sources; the libraries' own
# findings are listed but pass. Usage: scripts/memcheck.sh VELK_BINARY DATA_DIR [TIMES]
set -euo pipefail
velk=$1
data=$2
times=${3:-9.5}
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d /tmp/velk_memcheck_XXXXXX)
log=$out/memcheck.log

# llvmpipe compiles its shaders at run time and reuses that memory: memcheck must look for
# changed code everywhere. One rendering thread keeps the run short.
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 \
  valgrind --tool=memcheck --smc-check=all-non-file --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40 \
  --fullpath-after= --log-file="$log" \
  "$velk" --data "$data" --render "$times" --out "$out/frames" || status=$?

# One valgrind record per block of lines. A record is ours when one of its first two frames past
# valgrind's own replacements (the allocator, memcpy and the like) names a file under the source
# folder: our code allocated the block, or called the library function that did (fopen, strdup).
awk -v src="$src/" '
  function flush() {
    if (head != "") {
      kind = head ~ /definitely lost/ ? "leak" : "error"
      if (mine != "") {
        ours++; print "OURS  " kind ": " head; print "      at " mine
      } else {
        theirs++; print "other " kind ": " head; print "      at " first
      }
    }
    head = ""; first = ""; mine = ""; frames = 0
  }
  { sub(/^==[0-9]+== ?/, "") }
  /^$/ { flush(); next }
  /are definitely lost in loss record/ || /^(Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination overlap|Argument .* of function)/ {
    flush(); head = $0; next
  }
  head != "" && frames < 2 && /^ *(at|by) 0x/ {
    if ($0 ~ /vg_replace_|vgpreload/)
      next
    frame = $0; sub(/^ *(at|by) 0x[0-9A-F]+: /, "", frame)
    if (++frames == 1)
      first = frame
    if (mine == "" && index(frame, src) > 0)
      mine = frame
  }
  END {
    flush()
    printf "memcheck: %d finding(s) in our code, %d in libraries\n", ours, theirs
    exit ours > 0
  }
' "$log" || { echo "memcheck: see $log" >&2; exit 1; }
grep -E 'definitely lost:|ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //'
[ "$status" -eq 0 ] || { echo "memcheck: velk exited with $status, see $log" >&2; exit 1; }
