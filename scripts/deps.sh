#!/usr/bin/env bash
# Installs what configtool needs to build, run and test, from Debian's
# packages. Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  libhidapi-dev libudev-dev libcurl4-openssl-dev zlib1g-dev libzint-dev libpq-dev libcups2-dev
  rapidjson-dev
  postgresql postgresql-common
  xvfb xdotool imagemagick fonts-liberation openssl
  dpkg-dev lintian help2man desktop-file-utils python3-markdown
  libgtest-dev libbenchmark-dev
  umockdev libumockdev-dev e2fsprogs mount
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
