#!/usr/bin/env bash
# Builds configtool and runs every test and the fuzz targets, then runs the
# tests once more in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

# The Debian package of that build must satisfy Debian's checker.
(cd build && rm -f configtool_*.deb && cpack -G DEB >/dev/null)
if command -v lintian >/dev/null; then
  # lintian asks not to be run as root; a copy that nobody can read lets it
  # run as nobody.
  lintdir="$(mktemp -d)"
  cp build/configtool_*.deb "$lintdir"/
  chmod 755 "$lintdir"; chmod 644 "$lintdir"/*.deb
  if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
    runuser -u nobody -- lintian --fail-on error,warning "$lintdir"/configtool_*.deb
  else
    lintian --fail-on error,warning "$lintdir"/configtool_*.deb
  fi
  rm -rf "$lintdir"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate packaging/linux/configtool.desktop
fi

# Everything read from outside (reply reports, logs, CRC companions,
# recordings) under libFuzzer, each target for a bounded time.
scripts/fuzz.sh 40

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCONFIGTOOL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# The Windows build, cross-built and tested under Wine. Its dependency cache
# (Qt and the rest, built from Debian's sources) takes longer to build than
# this run may last on top of the Linux passes, so it is used only when a
# developer's scripts/windows/deps.sh has left it on the machine.
if scripts/windows/deps.sh --check; then
  scripts/windows/build.sh
  scripts/windows/test.sh
else
  echo "SKIP windows: no dependency cache (scripts/windows/deps.sh builds it)"
fi

