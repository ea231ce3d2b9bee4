#!/usr/bin/env bash
# Builds configtool and starts it on its built-in simulated GPRS terminal.
# Extra arguments go to the program, e.g. scripts/run.sh --simulate lte
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target configtool
if [ $# -eq 0 ]; then set -- --simulate gprs; fi
exec build/src/configtool "$@"
