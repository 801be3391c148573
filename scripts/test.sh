#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under one virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja ${VELK_CMAKE_ARGS:-}
cmake --build build
cd build
xvfb-run -a -s '-screen 0 1280x1024x24' ctest --output-on-failure -j2 "$@"
