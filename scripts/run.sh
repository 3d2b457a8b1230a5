#!/usr/bin/env bash
# Installs what is missing, builds optimised and starts quorvel2; arguments are files to open.
# Without a display server the program runs on a virtual X display (Xvfb), writes a picture of
# its main window to build/run-screenshot.png once its start-up list has loaded, and keeps
# running until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake --preset release >/dev/null
# The program with everything it ships beside it: string table, working-space profile, the
# wizard's pictures and the display LUTs.
cmake --build --preset release -j "$(nproc)" --target qv_application

program="$PWD/build/release/bin/quorvel2"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

echo "No display server (neither DISPLAY nor WAYLAND_DISPLAY is set): starting quorvel2 on a virtual display (Xvfb)."
if [ -z "${QUORVEL_DISPLAYS:-}" ]; then
  # A virtual display has no monitor the program supports: it runs on the shipped simulated one.
  export QUORVEL_DISPLAYS="$PWD/build/release/bin/resources/SimulatedDisplays.plist"
  echo "Using the simulated monitor of $QUORVEL_DISPLAYS."
fi
shot="$PWD/build/run-screenshot.png"
rm -f "$shot"
export QUORVEL_SCREENSHOT="$shot"
( while [ ! -s "$shot" ]; do sleep 1; done; echo "Main window picture: $shot" ) &
watcher=$!
trap 'kill "$watcher" 2>/dev/null || true' EXIT
xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" "$program" "$@"
