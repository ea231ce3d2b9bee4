#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time, as many at once as there are cores. Fails when one of them
# finds an input that crashes, trips a sanitizer or breaks a checked promise;
# the input is kept in build-fuzz/findings/. See docs/fuzzing.md.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]    (targets: replies log crc replay)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-40}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(replies log crc replay)
jobs="$(nproc)"

CXX="${FUZZ_CXX:-clang++}" cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"
mkdir -p build-fuzz/findings

# libFuzzer adds what it finds to its first corpus folder: a fresh one each
# time, so that the checked-in seeds (second folder) stay as they are.
run() {
  local target="$1" fresh
  fresh="$(mktemp -d)"
  local status=0
  ./build-fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/"$target"- "$fresh" tests/fuzz/corpus/"$target" \
    >build-fuzz/fuzz_"$target".log 2>&1 || status=$?
  rm -rf "$fresh"
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' build-fuzz/fuzz_"$target".log \
      | grep -o '[0-9]*$') inputs in ${seconds} s, nothing found"
  else
    echo "fuzz_$target: FOUND A FAULT (exit $status); the input is in build-fuzz/findings/, the log follows"
    tail -n 60 build-fuzz/fuzz_"$target".log
  fi
  return "$status"
}

failed=0
running=()
for target in "${targets[@]}"; do
  run "$target" &
  running+=($!)
  if [ ${#running[@]} -ge "$jobs" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
