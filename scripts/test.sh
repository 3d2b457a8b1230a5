#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every unit test, runs the concurrency tests under ThreadSanitizer, then builds the fuzz
# targets and runs each one briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The tests named Concurrent* once more under ThreadSanitizer: only the folders that hold them.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

./scripts/fuzz.sh "${QV_FUZZ_SECONDS:-20}"
