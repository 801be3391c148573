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

xvfb-run -a -s '-screen 0 1280x1024x24' \
  bash -c 'bash scripts/run-suite.sh build -j2 && bash scripts/run-suite.sh build-sanitize -j2'
