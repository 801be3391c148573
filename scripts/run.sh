#!/usr/bin/env bash
# Installs what is missing, builds the program and its data (no tests or benchmarks), and starts
# the show; arguments go to velk.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target show
exec build/velk "$@"
