#!/usr/bin/env bash
# Writes offscreen pictures of the shell's windows and panes into a folder (default
# build/screenshots), to look at after every change to a window.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
bash scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j 3 --target shell_tests editors_tests display_wizard_tests qv_resources qv_generated_profiles qv_wizard_pictures qv_luts
QT_QPA_PLATFORM=offscreen QUORVEL_APP_DIR="$PWD/build/asan/bin" QV_SCREENSHOT_DIR="$out" \
  build/asan/bin/shell_tests --gtest_filter='Screenshots.*:AppScreenshots.*'
QT_QPA_PLATFORM=offscreen QUORVEL_APP_DIR="$PWD/build/asan/bin" QV_SCREENSHOT_DIR="$out" \
  build/asan/bin/display_wizard_tests --gtest_filter='WizardScreenshots.*:WizardPageScreenshots.*'
QT_QPA_PLATFORM=offscreen QUORVEL_APP_DIR="$PWD/build/asan/bin" QV_SCREENSHOT_DIR="$out" \
  build/asan/bin/editors_tests --gtest_filter='EditorScreenshots.*:ChartScreenshots.*:ToneColorScreenshots.*:*.Screenshot'
echo "screenshots in $out"
