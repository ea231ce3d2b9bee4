#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# in a real X server (Xvfb) on every simulated model: the window must carry
# the model's title, the "Simulated terminal" panel must be there, a
# screenshot is taken, and Ctrl+Q must end the program with exit code 0.
#
#   window.sh BUILD_DIR [SCREENSHOT_DIR]
#
# SCREENSHOT_DIR, when given, keeps the screenshots (MODEL.png).
# Exits with 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
build=$1
keep=${2:-}

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*"
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for f in bin/configtool share/applications/configtool.desktop share/icons/hicolor/scalable/apps/configtool.svg \
  lib/udev/rules.d/70-configtool.rules; do
  [ -e "$work/prefix/$f" ] || fail "not installed: $f"
done
echo "ok   installed into a temporary prefix"

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1

models=(
  "bootloader|Bootloader Configuration Tool"
  "gprs|Norvane RDU GPRS 2 Configuration Tool"
  "pelmo|Tarvo Valid Start Configuration Tool"
  "veyradisplay|Veyra Display Configuration Tool"
  "lte|Norvane RDU 4G Configuration Tool"
  "ruvtemp|RuvTemp Configuration Tool"
  "ruvtechgprs|RuvtechGPRS Configuration Tool"
  "sornv2|Sarn v2 Configuration Tool"
)

for entry in "${models[@]}"; do
  model=${entry%%|*}
  title=${entry#*|}
  shot="$work/$model.png"
  "$work/prefix/bin/configtool" --simulate "$model" --screenshot "$shot" >"$work/$model.log" 2>&1 &
  app=$!

  wid=$(timeout 60 xdotool search --sync --onlyvisible --name "Configuration Tool" 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "$model: no window titled ...Configuration Tool; output: $(cat "$work/$model.log")"
  name=$(xdotool getwindowname "$wid")
  [ "$name" = "$title" ] || fail "$model: window title \"$name\", expected \"$title\""
  timeout 20 xdotool search --sync --onlyvisible --name "^Simulated terminal$" >/dev/null 2>&1 \
    || fail "$model: no \"Simulated terminal\" window"

  for _ in $(seq 200); do
    [ -s "$shot" ] && break
    sleep 0.1
  done
  [ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || fail "$model: no PNG screenshot"

  xdotool windowfocus --sync "$wid" key ctrl+q 2>/dev/null
  for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && fail "$model: still running 30 s after Ctrl+Q"
  wait "$app"
  rc=$?
  app=
  [ "$rc" -eq 0 ] || fail "$model: exit code $rc; output: $(cat "$work/$model.log")"
  [ -n "$keep" ] && cp "$shot" "$keep/$model.png"
  echo "ok   $model: \"$title\", screenshot, clean exit"
done
