#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under one virtual X display; then the
# same suite again in a build with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
cmake -S . -B build-sanitize -G Ninja -DVELK_SANITIZE=address,undefined
cmake --build build-sanitize
# The assets live for the whole run by design, so leak reports would only list them.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one build's suite. Under the virtual display a skipped test that needs the display
# (label "display") means that it could not use the display: that fails the run.
run_suite() {
  local log status skipped
  log=$(mktemp)
  set +e
  ctest --test-dir "$1" --output-on-failure -j2 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  skipped=$(ctest --test-dir "$1" -N -L display | sed -n 's/^ *Test *#[0-9]*: //p' |
    while read -r name; do
      grep -E "Test +#[0-9]+: $name \.+\*+Skipped" "$log" >/dev/null && echo "$name"
    done || true)
  rm -f "$log"
  if [ -n "$skipped" ]; then
    echo "Tests that need the display were skipped under xvfb-run:" $skipped >&2
    return 1
  fi
  return "$status"
}
export -f run_suite
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c 'run_suite build && run_suite build-sanitize'
