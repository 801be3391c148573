#!/usr/bin/env bash
# The photosensitivity check of the real show at 60 fps, as the long tests run it: fails on any
# range that breaks the general-flash or red-flash rules, on any stretch over the flicker bound,
# on a crash, and on a report that is not whole.
#
#   tests/flash_check.sh VELK DATA_DIR
set -uo pipefail
velk=$1 data=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$velk" --check-flashes --fps 60 --data "$data" >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "flash_check: velk --check-flashes ended with status $status" >&2
  exit 1
fi
if ! grep -q '^velk: the show \(passes\|FAILS\) the flash check' "$log"; then
  echo "flash_check: the report has no verdict line" >&2
  exit 1
fi
if [ "$status" -ne 0 ] || grep -q '^FAIL ' "$log"; then
  echo "flash_check: the show fails the check (the FAIL lines above)" >&2
  exit 1
fi
exit 0
