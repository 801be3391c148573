#!/usr/bin/env bash
# Installs what is missing, builds, and runs the plain suite under one virtual X display.
# With --full, also: the install and the Debian package (and its clean-room install), the Wayland
# run, the full-HD capture, the render farm
# (three hosts in network namespaces) and the flash check of the show; the suite again with the
# address and undefined-behaviour sanitizers, with the table of damaged data files; the sound
# layer's tests and a real-time show under the thread sanitizer; each fuzzer for 30 seconds; the
# soak; and a short render under valgrind's memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
full=""
case "${1:-}" in
  "") ;;
  --full) full=1 ;;
  *) echo "usage: $0 [--full]" >&2; exit 2 ;;
esac

if [ -z "$full" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja
  cmake --build build
  xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run-suite.sh build -j2 -LE 'damaged|soak|package|long'
  echo
  echo "The build and the plain suite passed. The rest (the Debian package, the full-HD capture,"
  echo "the flash check, the sanitizers, the damaged data files, the fuzzers, the soak and the"
  echo "memory check; about 25 minutes on 15 cores, longer on two): scripts/test.sh --full"
  exit 0
fi

bash scripts/install-deps.sh --full
cmake -S . -B build -G Ninja
cmake --build build
cmake -S . -B build-sanitize -G Ninja -DVELK_SANITIZE=address,undefined
cmake --build build-sanitize
cmake -S . -B build-tsan -G Ninja -DVELK_SANITIZE=thread
cmake --build build-tsan --target sound_test reliability_test velk
# The assets live for the whole run by design, so leak reports would only list them.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp

# The long table of damaged data files runs once, in the sanitizer build; the soak and the
# package in the plain one; the thread sanitizer build runs the sound layer's tests and the
# real-time show.
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  bash scripts/run-suite.sh build -j2 -LE "damaged|soak" &&
  bash scripts/run-suite.sh build-sanitize -j2 -LE "soak|install|package|long" &&
  bash scripts/run-suite.sh build-tsan -R "^(sound_test|show_real_time)$" &&
  bash scripts/run-suite.sh build -L soak'
bash scripts/fuzz.sh 30
bash scripts/memcheck.sh build/velk build/data
