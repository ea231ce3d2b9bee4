#!/usr/bin/env bash
# The programs as the package installs them, on the path a real terminal
# takes: hidapi's hidraw backend, the libudev monitor and the mount-table
# watch, with a umockdev test bed built inside each program by a preload
# (testbed_preload.cpp) that this script drives through a FIFO.
#
#   real_device.sh BUILD_DIR TESTBED_PRELOAD
#
# 1. The window (in a real X server), started with no terminal: a terminal
#    plugged in 1.5 s later is attached and read; pulled out, the window
#    says "Device disconnected." and shows the first page; plugged in again
#    as a new node, it is attached again; its drive, mounted afterwards, is
#    found (the Log page lists its log) and takes a firmware image, after
#    which the terminal restarts off USB and comes back with the new version.
# 2. configtool-cli apply --each --wait 3 with two terminals arriving one
#    after the other: one report row each.
# 3. configtool-cli update-firmware onto a terminal whose drive is mounted
#    through the test bed: the terminal restarts off USB, comes back as a new
#    node with the new version, "FW Changed.", exit code 0.
# Neither program may print one of Qt's warnings (a line starting with "Q"
# or "qt.") on standard error meanwhile.
#
# Exits with 77 (skipped) when Xvfb, xdotool or umockdev's preload is missing;
# the drive steps need root for the loop mount and are skipped without it.
set -uo pipefail
build=$(cd "$1" && pwd)
testbed=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
examples="$here/../../docs/examples"

for tool in Xvfb xdotool mkfifo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done
umockdev_preload=libumockdev-preload.so.0
if ! grep -q "$umockdev_preload" <<<"$(ldconfig -p)"; then
  echo "SKIP: $umockdev_preload (package umockdev) is not installed"
  exit 77
fi
can_mount=yes
if [ "$(id -u)" -ne 0 ]; then
  can_mount="not root: no loop mount"
else
  for tool in mkfs.ext4 losetup mount; do
    command -v "$tool" >/dev/null || can_mount="$tool is missing"
  done
fi

loopdir=${CONFIGTOOL_LOOP_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$loopdir"
# "volume-*" with its fs.img: the loop_volumes fixture cleans up after a crash.
work=$(mktemp -d "$loopdir/volume-XXXXXX")
xvfb=
app=
unmount_drive() {
  if [ -d "$work/mnt" ] && awk -v d="$work/mnt" '$5 == d { f = 1 } END { exit !f }' /proc/self/mountinfo; then
    umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt"
  fi
  if [ -e "$work/fs.img" ]; then
    losetup -l -n -O NAME -j "$work/fs.img" 2>/dev/null | while read -r dev; do losetup -d "$dev"; done
  fi
}
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  unmount_drive
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  for f in "$work"/*.status "$work"/testbed.log; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
  done
  for f in "$work"/*.err; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
bin="$work/prefix/bin"
[ -x "$bin/configtool" ] && [ -x "$bin/configtool-cli" ] || fail "configtool or configtool-cli not installed"
echo "ok   installed into a temporary prefix"

source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME"
cd "$work" || exit 1
mkfifo "$work/bed"

# Starts an installed program with the test bed inside it.
launch() { # name program args...
  local name=$1
  shift
  CONFIGTOOL_TESTBED="$work/bed" CONFIGTOOL_TESTBED_LOG="$work/testbed.log" \
    CONFIGTOOL_STATUS_LOG="$work/$name.status" LD_PRELOAD="$umockdev_preload $testbed" \
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
  app=$!
}
# One command to the test bed in the running program.
bed() {
  timeout 10 bash -c 'printf "%s\n" "$1" >"$2"' _ "$*" "$work/bed" || fail "the test bed is not listening ($*)"
}
# Waits up to $1 seconds for the command after it to succeed.
within() { # seconds command...
  local limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  "$@"
}
# Lines of the status log: how many there are of one.
lines() { grep -cxF -- "$2" "$work/$1.status" 2>/dev/null; }
at_least() { [ "$(lines "$1" "$2")" -ge "$3" ]; }
log_entries() { awk '$1 == "log" { n = $2 } END { print n + 0 }' "$work/$1.status" 2>/dev/null; }
front_page() { awk '$1 == "page" { p = $2 } END { print p }' "$work/$1.status" 2>/dev/null; }
front_is() { [ "$(front_page "$1")" = "$2" ]; }
log_above() { [ "$(log_entries "$1")" -gt "$2" ]; }
# Qt's warnings on standard error.
no_qt_warnings() { # name
  if grep -E '^(Q|qt\.)' "$work/$1.err" >/dev/null; then
    fail "$1 printed Qt warnings: $(grep -E '^(Q|qt\.)' "$work/$1.err" | head -n 5)"
  fi
}
finish() { # name: waits for the program's end, exit code 0
  for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && fail "$1: still running after 30 s"
  wait "$app"
  local rc=$?
  app=
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
  no_qt_warnings "$1"
}

# The terminal's drive: a small ext4 volume holding Config.cfg and a log.
if [ "$can_mount" = yes ]; then
  mkdir -p "$work/drive" "$work/mnt"
  cp "$examples/gprs-drive/Config.cfg" "$examples/gprs-drive/Logfile.log" "$work/drive/"
  mkfs.ext4 -q -F -m 0 -O ^has_journal -b 1024 -d "$work/drive" "$work/fs.img" 4M >"$work/mkfs.log" 2>&1 \
    || fail "mkfs.ext4: $(cat "$work/mkfs.log")"
fi

# --- 1. The window, no terminal at start.
launch window "$bin/configtool"
wid=$(timeout 60 xdotool search --sync --onlyvisible --name "Configuration Tool" 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "window: no window titled ...Configuration Tool"
within 20 at_least window "status No device Found." 1 || fail "window: no \"No device Found.\" at start"
sleep 1.5
bed plug gprs version=31 serial=TM000000000000101 drive="$work/mnt" leave=2
within 30 at_least window "status Connected to device." 1 || fail "window: the terminal plugged in after the start was not attached"
within 30 at_least window "status Debug settings read." 1 || fail "window: the attach did not read everything"
echo "ok   window: terminal plugged in 1.5 s after the start attached and read"

bed unplug
within 20 at_least window "status Device disconnected." 1 || fail "window: the unplug was not seen"
within 5 front_is window ConnectDevicetabPage || fail "window: front page $(front_page window) after the unplug"
echo "ok   window: unplugged, \"Device disconnected.\" and the first page"

bed replug
within 30 at_least window "status Connected to device." 2 || fail "window: the terminal plugged in again was not attached"
within 30 at_least window "status Debug settings read." 2 || fail "window: the second attach did not read everything"
grep -q 'terminal on /dev/hidraw1' "$work/testbed.log" || fail "window: the terminal did not come back as a new node"
echo "ok   window: plugged in again as a new node, attached again"

if [ "$can_mount" = yes ]; then
  before=$(log_entries window)
  [ "$before" -eq 0 ] || fail "window: the Log page lists $before entries before the drive is there"
  bed mount "$work/fs.img" "$work/mnt"
  within 20 log_above window 0 || fail "window: the drive mounted after the attach was not found (Log page empty)"
  echo "ok   window: drive mounted after the attach found, Log page lists $(log_entries window) entries"

  # A firmware image through the Commands page onto the mounted drive; the
  # terminal takes it at its restart, leaves USB for 2 s and comes back.
  mkdir "$work/firmware"
  head -c 50000 /dev/urandom >"$work/firmware/RDU_GPRS2_v32.bin"
  gzip -c "$work/firmware/RDU_GPRS2_v32.bin" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' >"$work/firmware/RDU_GPRS2_v32.crc"
  xdotool windowfocus --sync "$wid" key alt+m 2>/dev/null
  sleep 0.5
  xdotool windowfocus --sync "$wid" key alt+f 2>/dev/null
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "^Select new firmware file\$" 2>/dev/null | head -n1)
  [ -n "$dialog" ] || fail "window: no \"Select new firmware file\" dialog"
  xdotool windowfocus --sync "$dialog" type "$work/firmware/RDU_GPRS2_v32.bin" 2>/dev/null
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$dialog" key Return 2>/dev/null
    sleep 0.5
    xdotool search --onlyvisible --name "^Select new firmware file\$" >/dev/null 2>&1 || break
  done
  xdotool windowfocus --sync "$wid" key alt+n 2>/dev/null
  within 120 at_least window "status FW Changed." 1 || fail "window: no \"FW Changed.\" after delivering the image"
  grep -q 'terminal off /dev/hidraw1' "$work/testbed.log" || fail "window: the terminal did not leave USB at its restart"
  # The new firmware is attached afresh; the window takes input again after.
  within 60 at_least window "status Debug settings read." 3 || fail "window: no fresh attach after \"FW Changed.\""
  echo "ok   window: firmware image delivered to the mounted drive, \"FW Changed.\""
else
  echo "SKIP window drive steps: $can_mount"
fi

# Keys that come while the window is busy are refused: ask again until it ends.
for _ in $(seq 10); do
  xdotool windowfocus --sync "$wid" key ctrl+q 2>/dev/null
  within 3 false
  kill -0 "$app" 2>/dev/null || break
done
finish window
echo "ok   window: closed with Ctrl+Q, no Qt warnings"

# --- 2. configtool-cli, two terminals one after the other.
"$bin/configtool-cli" read --simulate gprs --out "$work/fleet.json" >"$work/read.out" 2>"$work/read.err" \
  || fail "configtool-cli read --simulate: $(cat "$work/read.err")"
rm -f "$work/testbed.log"
launch cli "$bin/configtool-cli" apply "$work/fleet.json" --each --wait 3 --report "$work/report.csv"
rows() { cat "$work/report.csv" 2>/dev/null | grep -c "$1"; }
has_row() { [ "$(rows "$1")" -ge 1 ]; }
sleep 1
bed plug gprs version=31 serial=TM000000000000201
within 60 has_row TM000000000000201 || fail "cli: no report row for the first terminal: $(cat "$work/cli.err")"
bed unplug
sleep 0.5
bed plug gprs version=31 serial=TM000000000000202
within 60 has_row TM000000000000202 || fail "cli: no report row for the second terminal: $(cat "$work/cli.err")"
bed unplug
finish cli
[ "$(rows TM00000000000020)" -eq 2 ] || fail "cli: $(rows TM00000000000020) report rows, expected 2: $(cat "$work/report.csv")"
echo "ok   cli: apply --each provisioned two terminals arriving through udev, two report rows, no Qt warnings"

# --- 3. configtool-cli update-firmware, the drive mounted before the terminal
# arrives (each program builds its own test bed, which must announce the disk).
if [ "$can_mount" = yes ]; then
  unmount_drive
  rm -f "$work/testbed.log"
  head -c 40000 /dev/urandom >"$work/firmware/RDU_GPRS2_v33.bin"
  gzip -c "$work/firmware/RDU_GPRS2_v33.bin" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' >"$work/firmware/RDU_GPRS2_v33.crc"
  launch firmware "$bin/configtool-cli" update-firmware "$work/firmware/RDU_GPRS2_v33.bin" --wait 30
  bed mount "$work/fs.img" "$work/mnt"
  bed plug gprs version=32 serial=TM000000000000301 drive="$work/mnt" leave=2
  for _ in $(seq 1200); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  finish firmware
  grep -q "FW Changed." "$work/firmware.out" "$work/firmware.err" || fail "cli: update-firmware ended without \"FW Changed.\": $(cat "$work/firmware.out" "$work/firmware.err")"
  grep -q 'terminal off /dev/hidraw0' "$work/testbed.log" && grep -q 'terminal on /dev/hidraw1' "$work/testbed.log" \
    || fail "cli: the terminal did not restart off USB and come back as a new node"
  echo "ok   cli: update-firmware delivered the image to the mounted drive, the terminal came back, \"FW Changed.\", exit 0"
else
  echo "SKIP cli update-firmware: $can_mount"
fi
