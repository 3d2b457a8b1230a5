#!/usr/bin/env bash
# Installs what is missing, builds everything optimised and runs the benchmark programs.
# Arguments go to every benchmark (for example --benchmark_filter=List).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

shopt -s nullglob
for b in build/release/bench/bench_*; do
  echo "== ${b##*/}"
  "$b" "$@"
done
