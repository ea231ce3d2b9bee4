#!/usr/bin/env bash
# Tests the Windows build of scripts/windows/build.sh under Wine, in a fresh
# prefix: the core test programs (ctest through Wine), configtool-cli from
# the zip's folder on the simulated terminal, the window on the simulated
# terminal in an X server (Xvfb) with a screenshot in
# build-win64/screenshots, and the installer: a silent install for all
# users, the installed configtool-cli, the Start-menu entries, and a silent
# uninstall that leaves nothing behind.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$repo_dir/scripts/xvfb.sh"

need_packages wine wine64 xvfb xdotool imagemagick
build="$repo_dir/build-win64"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
stage="$build/configtool-$version-win64"
setup="$build/configtool-$version-setup.exe"
if [ -z "$version" ] || [ ! -d "$stage" ] || [ ! -f "$setup" ]; then
  echo "test.sh: no Windows build in $build; scripts/windows/build.sh makes it" >&2
  exit 1
fi
deps="$(sed -n 's/^CONFIGTOOL_WIN64_DEPS:[A-Z]*=//p' "$build/CMakeCache.txt")"

work="$build/wine-test"
rm -rf "$work"
mkdir -p "$work" "$build/screenshots"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d;winedbg.exe,winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
xvfb=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  timeout 30 wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  return 0
}
trap cleanup EXIT

passed=0
failed=0
ok() {
  echo "ok   $*"
  passed=$((passed + 1))
}
bad() {
  echo "FAIL $*"
  failed=$((failed + 1))
}
wine_run() { "$windows_dir/wine-run.sh" "$deps" "$@"; }
# Waits until every process of the prefix has ended.
settle() { timeout "${1:-120}" wineserver -w || true; }
reg() { timeout 60 wine reg "$@" >/dev/null; }
win_path() { echo "Z:${1//\//\\}"; }

# One X server for the whole run, started before any Wine process: the
# notice window of the tests and the window program need one, and a prefix
# whose processes started without a display does not take one later.
start_xvfb "$work" || { echo "test.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

# A fresh prefix that says it is Windows 10 (a new one says Windows 7),
# shows no crash box, and hands the Qt variables to the programs: Wine passes
# none of the QT_* variables of this environment on.
started=$SECONDS
timeout 300 wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
settle 300
reg add 'HKCU\Software\Wine' /v Version /d win10 /f
reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f
# A folder holding Config.cfg as the removable drive E:, for the drive scan.
mkdir -p "$work/drive-e"
: >"$work/drive-e/Config.cfg"
ln -s "$work/drive-e" "$WINEPREFIX/dosdevices/e:"
reg add 'HKLM\Software\Wine\Drives' /v 'e:' /d floppy /f
settle
echo "prefix ready in $((SECONDS - started)) s"

# The core test programs.
if (cd "$build" && CONFIGTOOL_TEST_REMOVABLE_DRIVE=E ctest --output-on-failure -j"$jobs" 2>&1 | tee "$work/ctest.log"); then
  ok "ctest under Wine: $(grep -o '[0-9]*% tests passed, [0-9]* tests failed out of [0-9]*' "$work/ctest.log" | tail -n1)"
else
  bad "ctest under Wine (see above)"
fi
settle

# configtool-cli as the zip has it.
out="$(wine_run "$stage/configtool-cli.exe" --version 2>&1 | tr -d '\r')" || true
if [[ "$out" == *"$version"* ]]; then ok "configtool-cli --version: $out"; else bad "configtool-cli --version: $out"; fi
if (cd "$work" && wine_run "$stage/configtool-cli.exe" read --simulate gprs --out read.json >"$work/read.log" 2>&1) &&
  grep -q '"gprs"' "$work/read.json"; then
  ok "configtool-cli read --simulate gprs"
else
  bad "configtool-cli read --simulate gprs: $(cat "$work/read.log" "$work/read.json" 2>/dev/null)"
fi
settle

# The window, in a real X server.
reg delete 'HKCU\Environment' /v QT_QPA_PLATFORM /f
settle
shot="$build/screenshots/gprs-wine.png"
rm -f "$shot"
(cd "$work" && exec "$windows_dir/wine-run.sh" "$deps" "$stage/configtool.exe" --simulate gprs \
  --screenshot "$(win_path "$shot")" >"$work/window.log" 2>&1) &
app=$!
title="Norvane RDU GPRS 2 Configuration Tool"
wid="$(timeout 180 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)"
if [ -n "$wid" ]; then
  for _ in $(seq 300); do
    [ -s "$shot" ] && break
    sleep 0.1
  done
  sleep 1
  import -window root "$build/screenshots/wine-desktop.png" 2>/dev/null || true
  # Closed as Windows closes a program's window (WM_CLOSE): Wine does not
  # take keys sent to a window of a display without a window manager.
  timeout 60 wine taskkill /im configtool.exe >/dev/null 2>&1 || true
  for _ in $(seq 600); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    echo "the window is still there 60 s after it was asked to close"
    timeout 30 wineserver -k || true
  fi
  rc=0
  wait "$app" || rc=$?
  app=
  if [ -s "$shot" ] && [ "$rc" -eq 0 ]; then
    ok "window \"$title\" on the simulated terminal, screenshot $shot, exit code 0"
  else
    bad "window: screenshot $( [ -s "$shot" ] && echo taken || echo missing), exit code $rc: $(cat "$work/window.log")"
  fi
else
  bad "no window titled \"$title\": $(cat "$work/window.log")"
fi
settle

# The installer, silently for all users, and its uninstaller.
programs="$WINEPREFIX/drive_c/Program Files/configtool"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/configtool"
wine_run "$setup" /S >"$work/setup.log" 2>&1 || true
settle
if [ -f "$programs/configtool.exe" ] && [ -f "$programs/configtool-cli.exe" ] && [ -f "$programs/uninstall.exe" ]; then
  ok "installed into C:\\Program Files\\configtool"
else
  bad "install: $(cat "$work/setup.log"; ls "$programs" 2>&1)"
fi
if [ -f "$menu/configtool.lnk" ] && [ -f "$menu/configtool command prompt.lnk" ]; then
  ok "Start-menu entries: $(cd "$menu" && ls | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
else
  bad "Start-menu entries: $(ls "$menu" 2>&1)"
fi
out="$(timeout 120 wine 'C:\Program Files\configtool\configtool-cli.exe' --version 2>&1 | tr -d '\r')" || true
if [[ "$out" == *"$version"* ]]; then ok "installed configtool-cli --version: $out"; else bad "installed configtool-cli --version: $out"; fi
settle
timeout 120 wine 'C:\Program Files\configtool\uninstall.exe' /S >"$work/uninstall.log" 2>&1 || true
settle
if [ ! -e "$programs" ] && [ ! -e "$menu" ]; then
  ok "uninstalled: the folder and the Start-menu entries are gone"
else
  bad "uninstall left: $(find "$programs" "$menu" 2>/dev/null | head -n 20)"
fi

echo "Windows tests under Wine took $((SECONDS - started)) s"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
