#!/usr/bin/env bash
# Installs everything the build, the tests, the benchmarks and the program need.
# Quick when all is there already: apt is only asked when a package is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev
  clang libclang-rt-14-dev
  libfox-1.6-dev
  gettext libasprintf-dev
  xvfb xdotool x11-utils imagemagick
  xdg-utils
  iproute2 util-linux
  srecord libspdlog-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
