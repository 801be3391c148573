#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS (default 600)
# from the seed corpora in fuzz/corpus; new inputs go to build-fuzz/corpus, findings to
# build-fuzz/findings. Usage: scripts/fuzz.sh [SECONDS] [jpeg|ogg ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(jpeg ogg)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELK_FUZZ=ON -DVELK_BUILD_DATA=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target $(printf '%s_fuzz ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  echo "== ${t}_fuzz for ${seconds} s"
  # The program's own messages (every damaged input is a fatal error) go nowhere; libFuzzer
  # keeps a copy of stderr for its report and the sanitizers'.
  if ! build-fuzz/fuzz/${t}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t"; then
    echo "== ${t}_fuzz: a finding, see build-fuzz/findings/$t" >&2
    status=1
  fi
done
exit $status
