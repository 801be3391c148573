#!/usr/bin/env bash
# Runs one build's suite: the build folder, then any further arguments for ctest. Under the virtual display a skipped
# test that needs the display (label "display") means that it could not use the display: that
# fails the run. A script of its own because xvfb-run's /bin/sh drops exported bash functions.
set -euo pipefail
dir=$1
shift
log=$(mktemp)
set +e
ctest --test-dir "$dir" --output-on-failure "$@" | tee "$log"
status=${PIPESTATUS[0]}
set -e
skipped=$(ctest --test-dir "$dir" -N -L display | sed -n 's/^ *Test *#[0-9]*: //p' |
  while read -r name; do
    grep -E "Test +#[0-9]+: $name \.+\*+Skipped" "$log" >/dev/null && echo "$name"
  done || true)
rm -f "$log"
if [ -n "$skipped" ]; then
  echo "Tests that need the display were skipped under xvfb-run:" $skipped >&2
  exit 1
fi
exit "$status"
