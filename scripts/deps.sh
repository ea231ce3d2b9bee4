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

source "$(dirname "$0")/packages.sh"
need_packages "${packages[@]}"
