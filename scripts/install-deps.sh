#!/usr/bin/env bash
# Installs the Debian packages the build, tests, fuzzers and benchmarks need.
# Does nothing (and asks no package server) when they are all present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  libjpeg62-turbo-dev libtiff-dev liblcms2-dev
  qt6-base-dev fonts-dejavu-core
  xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  dcraw
  edid-decode
  libvips-tools
  colord-data libgs-common
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
