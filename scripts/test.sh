#!/usr/bin/env bash
# Installs what is missing, builds under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every unit test, runs the tests that run threads under ThreadSanitizer, then builds the fuzz
# targets and runs each one briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The tests that run threads once more under ThreadSanitizer: only the files that hold them.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# Fuzzing time is what gives way on a small machine, so the whole run stays well inside CI's limit.
if [ "$jobs" -ge 4 ]; then fuzz_seconds=20; else fuzz_seconds=3; fi
./scripts/fuzz.sh "${QV_FUZZ_SECONDS:-$fuzz_seconds}"
