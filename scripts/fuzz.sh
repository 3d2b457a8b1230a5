#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time over its seed corpus.
# A crash, leak, hang or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

shopt -s nullglob
targets=(build/fuzz/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for t in "${targets[@]}"; do
  name=${t##*/fuzz_}
  seeds="tests/fuzz/corpus/$name"
  mkdir -p "$scratch/$name"
  args=("$scratch/$name")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$scratch/$name-" "${args[@]}" >"$scratch/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"
    tail -n 60 "$scratch/$name.log"
    for a in "$scratch/$name"-*; do
      echo "artifact: $a ($(base64 -w0 "$a" | head -c 2000))"
    done
    failed=1
  fi
done
exit $failed
