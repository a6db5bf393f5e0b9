#!/usr/bin/env bash
# Installs everything the program, its tests, fuzzers, benchmarks and package
# need on Debian 12. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  zlib1g-dev libcups2-dev
  cups cups-client cups-bsd poppler-utils
  libbenchmark-dev unzip zip python3
  clang libclang-rt-14-dev clang-format
  fonts-dejavu-core
  # The sheets ask for Arial: fontconfig gives Liberation Sans, which has
  # Arial's metrics, in its place.
  fonts-liberation2
  # Building and checking the package.
  dpkg-dev file desktop-file-utils appstream
  # Results on screens: the web server (its CMake files need the web
  # sockets module without depending on it), the QR code, and a real
  # browser and load tool to test it with.
  qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
  chromium wrk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update
  $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser test's driver comes from the npm registry; Debian's node and npm
# run it unless a newer node is already installed.
if ! command -v npm >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends nodejs npm
fi
