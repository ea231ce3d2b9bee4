#!/usr/bin/env bash
# Bad files on the command line: configtool must say what is wrong and exit
# with code 2 before it opens a window (so no display is needed here).
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '{"send":"0007","recv":"0007"}\nsend 0007\n' >"$tmp/not-json.jsonl"
printf '{"send":"007"}\n' >"$tmp/odd.jsonl"
printf '{"send":"0007","recv":"%0132d"}\n' 0 >"$tmp/long.jsonl"
printf '{"send":"0007","recv":"0007"}\n' >"$tmp/good.jsonl"
printf '{"send":"000d","recv":"000d0001","redacted":[1,64]}\n' >"$tmp/redacted.jsonl"
mkdir "$tmp/folder.jsonl"

failed=0
expect_refusal() { # name, text stderr must hold, arguments
  local name=$1 text=$2 out rc
  shift 2
  out=$(QT_QPA_PLATFORM=offscreen timeout 60 "$bin" "$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -eq 2 ] && grep -qF -- "$text" <<<"$out"; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit code $rc, standard error: $out"
    failed=1
  fi
}

expect_refusal "replay file missing" "$tmp/none.jsonl: no such file" --replay "$tmp/none.jsonl"
expect_refusal "replay file is a folder" "not a file" --replay "$tmp/folder.jsonl"
if [ -e /proc/self/mem ]; then
  expect_refusal "replay file cannot be read" "cannot replay /proc/self/mem: Input/output error" --replay /proc/self/mem
fi
expect_refusal "replay file not JSON lines" "not-json.jsonl:2: not JSON" --replay "$tmp/not-json.jsonl"
expect_refusal "odd-length hex" "odd.jsonl:1: \"send\" has an odd number of hex digits" --replay "$tmp/odd.jsonl"
expect_refusal "more than 65 bytes" "long.jsonl:1: \"recv\" holds more than 65 bytes" --replay "$tmp/long.jsonl"
expect_refusal "replay drive missing" "no such folder" --replay "$tmp/good.jsonl" --replay-drive "$tmp/none"
expect_refusal "record file cannot be created" "cannot create record file $tmp/none/session.jsonl" \
  --simulate gprs --record "$tmp/none/session.jsonl"
expect_refusal "replay with simulate" "cannot be used together" --replay "$tmp/good.jsonl" --simulate gprs
expect_refusal "redacted range with the command byte" "redacted.jsonl:1: \"redacted\" must be [first, last]" \
  --replay "$tmp/redacted.jsonl"
expect_refusal "secrets without a record file" "--record-secrets needs --record FILE" --simulate gprs --record-secrets
exit $failed
