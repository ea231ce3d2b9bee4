#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# in a real X server (Xvfb, a 1280x1024 screen) on every simulated model, in
# the normal and the production mode, at the default font and at
# QT_FONT_DPI=192: the window must carry the model's title, the "Simulated
# terminal" panel must be there, every page caption must lie inside the page
# strip (none behind scroll arrows), the status area and "Write all
# settings" inside the window and the screen, the status list must show its
# last line, a screenshot is taken, and Ctrl+Q must end the program with exit
# code 0. Then a size the operator gave the window must come back at the next
# start, and after a firmware update, at the default size and at
# QT_SCALE_FACTOR=2, the verdict's banner and the last status line must be
# inside the window.
#
#   window.sh BUILD_DIR
#
# The screenshots go to BUILD_DIR/screenshots
# (MODEL[-production]-default.png, MODEL[-production]-192dpi.png,
# firmware-verdict-default.png, firmware-verdict-scale2.png), and the
# pictures of the user guide to BUILD_DIR/screenshots/guide (with imagemagick).
# Exits with 77 (skipped) when Xvfb or xdotool is missing.
set -uo pipefail
build=$(cd "$1" && pwd)
shots="$build/screenshots"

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
mkdir -p "$shots" || fail "cannot make $shots"

source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1

# Checks the rectangles the program reports (NAME X Y WIDTH HEIGHT [TEXT]).
check_layout() { # report file
  awk '
    function inside(a, b) {
      split(a, p); split(b, q)
      return p[1] >= q[1] && p[2] >= q[2] && p[1] + p[3] <= q[1] + q[3] && p[2] + p[4] <= q[2] + q[4]
    }
    function rect() { return $2 " " $3 " " $4 " " $5 }
    function text(   s, k) { s = $6; for (k = 7; k <= NF; k++) s = s " " $k; return s }
    $1 == "page" { pages[++n] = rect(); names[n] = text(); next }
    { r[$1] = rect(); t[$1] = text() }
    END {
      bad = ""
      if (n == 0) bad = bad "; no page captions"
      for (k = 1; k <= n; k++)
        if (!inside(pages[k], r["strip"])) bad = bad "; caption \"" names[k] "\" (" pages[k] ") outside the strip (" r["strip"] ", " t["strip"] ")"
      if (!inside(r["window"], r["screen"])) bad = bad "; window (" r["window"] ") outside the screen (" r["screen"] ")"
      split("status writeall", parts, " ")
      for (k in parts) {
        if (!inside(r[parts[k]], r["window"])) bad = bad "; " parts[k] " (" r[parts[k]] ") outside the window (" r["window"] ")"
        if (!inside(r[parts[k]], r["screen"])) bad = bad "; " parts[k] " (" r[parts[k]] ") outside the screen"
      }
      if (!("lastline" in r)) bad = bad "; empty status list"
      else if (!inside(r["lastline"], r["list"])) bad = bad "; last status line (" r["lastline"] ") out of view (" r["list"] ")"
      if (bad != "") { print substr(bad, 3); exit 1 }
      print "strip at the " t["strip"] ", " n " captions"
    }' "$1"
}

# Starts the program and waits for its window and its report.
# A new factory's first serial in the settings of $XDG_CONFIG_HOME: an empty
# working folder alone does not start the numbering.
first_serial() {
  mkdir -p "$XDG_CONFIG_HOME/configtool"
  printf '[Production]\nFirstSerial=TM000000000000001\n' >"$XDG_CONFIG_HOME/configtool/configtool.ini"
}

start() { # name, then configtool's arguments
  local name=$1
  shift
  rm -f "$work/$name.report"
  CONFIGTOOL_LAYOUT_REPORT="$work/$name.report" "$work/prefix/bin/configtool" "$@" >"$work/$name.log" 2>&1 &
  app=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name "Configuration Tool" 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "$name: no window titled ...Configuration Tool; output: $(cat "$work/$name.log")"
  for _ in $(seq 200); do
    [ -s "$work/$name.report" ] && break
    sleep 0.1
  done
  [ -s "$work/$name.report" ] || fail "$name: no layout report; output: $(cat "$work/$name.log")"
}

# Closes the program with Ctrl+Q.
quit() { # name
  xdotool windowfocus --sync "$wid" key ctrl+q 2>/dev/null
  for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && fail "$1: still running 30 s after Ctrl+Q"
  wait "$app"
  local rc=$?
  app=
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc; output: $(cat "$work/$1.log")"
}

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

# The simulated terminal's panel would hide part of the window: no window
# manager stacks them.
hide_panel() {
  local panel
  panel=$(timeout 20 xdotool search --sync --onlyvisible --name "^Simulated terminal$" 2>/dev/null | head -n1)
  [ -n "$panel" ] || fail "no \"Simulated terminal\" window"
  xdotool windowunmap --sync "$panel" 2>/dev/null
}
keys() { # key...
  xdotool windowfocus --sync "$wid" key "$@" 2>/dev/null
  sleep 0.5
}
# Types a path into the file dialog titled $1 and accepts it; the first
# Return may only close the name completion.
choose() { # title path
  local dialog
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
  [ -n "$dialog" ] || fail "no \"$1\" dialog"
  xdotool windowfocus --sync "$dialog" type "$2" 2>/dev/null
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$dialog" key Return 2>/dev/null
    sleep 0.5
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
  done
  fail "the \"$1\" dialog did not take $2"
}

# Updates the simulated GPRS terminal of the program started as $1 (with
# --record "$work/$1.rec" and TMPDIR its own folder) to firmware 32 through
# the keyboard, and waits until the terminal, attached afresh, has been read.
update_firmware() { # name
  local name=$1 drive last size
  drive=$(echo "$TMPDIR"/*/)
  [ -f "$drive/Config.cfg" ] || fail "$name: the simulated drive is not in $TMPDIR"
  rm -rf "$work/firmware" "$work/TERMINAL"
  ln -s "${drive%/}" "$work/TERMINAL"
  mkdir "$work/firmware"
  head -c 100000 /dev/urandom >"$work/firmware/RDU_GPRS2_v32.bin"
  gzip -c "$work/firmware/RDU_GPRS2_v32.bin" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' \
    >"$work/firmware/RDU_GPRS2_v32.crc"
  keys alt+m
  keys alt+d
  choose "Select terminal drive" "$work/TERMINAL"
  keys alt+f
  choose "Select new firmware file" "$work/firmware/RDU_GPRS2_v32.bin"
  [ "$name" = guide-main ] && picture commands-page.png
  keys alt+n
  # The simulated terminal takes the image at its restart; the window then
  # attaches it afresh.
  for _ in $(seq 200); do
    [ -e "$drive/NewFW.bin" ] && break
    sleep 0.1
  done
  for _ in $(seq 900); do
    [ -e "$drive/NewFW.bin" ] || break
    sleep 0.1
  done
  [ -e "$drive/NewFW.bin" ] && fail "$name: the simulated terminal did not take the image"
  # The watch reads the version every second until the new firmware ("FW
  # v32") answers; the attach that follows is over when the exchanges stop.
  for _ in $(seq 90); do
    grep -q 465720763332 "$work/$name.rec" && break
    sleep 1
  done
  grep -q 465720763332 "$work/$name.rec" || fail "$name: the new firmware never answered"
  last=-1
  for _ in $(seq 30); do
    sleep 2
    size=$(stat -c %s "$work/$name.rec")
    [ "$size" = "$last" ] && break
    last=$size
  done
}

for dpi in default 192; do
  for mode in normal production; do
    for entry in "${models[@]}"; do
      model=${entry%%|*}
      title=${entry#*|}
      size=$dpi
      [ "$dpi" = default ] || size="${dpi}dpi"
      name="$model-$size"
      args=()
      if [ "$mode" = production ]; then
        name="$model-production-$size"
        args=(production)
      fi
      shot="$work/$name.png"
      # Each run as on a first start: no remembered size.
      export XDG_CONFIG_HOME="$work/config-$name"
      [ "$mode" = production ] && first_serial
      if [ "$dpi" = default ]; then
        unset QT_FONT_DPI
      else
        export QT_FONT_DPI=$dpi
      fi
      start "$name" "${args[@]}" --simulate "$model" --screenshot "$shot"

      shown=$(xdotool getwindowname "$wid")
      [ "$shown" = "$title" ] || fail "$name: window title \"$shown\", expected \"$title\""
      timeout 20 xdotool search --sync --onlyvisible --name "^Simulated terminal$" >/dev/null 2>&1 \
        || fail "$name: no \"Simulated terminal\" window"
      layout=$(check_layout "$work/$name.report") || fail "$name: $layout"

      for _ in $(seq 200); do
        [ -s "$shot" ] && break
        sleep 0.1
      done
      [ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
        || fail "$name: no PNG screenshot"
      quit "$name"
      cp "$shot" "$shots/$name.png" || fail "$name: cannot keep the screenshot in $shots"
      echo "ok   $name: \"$title\", $layout, screenshot, clean exit"
    done
  done
done

# The size the operator gives the window is there at the next start, and so
# is its place; both stay out of configtool.ini.
unset QT_FONT_DPI
export XDG_CONFIG_HOME="$work/config-remembered"
start remembered --simulate gprs
xdotool windowsize --sync "$wid" 900 800 2>/dev/null || fail "remembered: xdotool windowsize failed"
xdotool windowmove --sync "$wid" 40 30 2>/dev/null || fail "remembered: xdotool windowmove failed"
sleep 0.5
quit remembered
[ -s "$XDG_CONFIG_HOME/configtool/window-state.ini" ] || fail "remembered: no window-state.ini beside configtool.ini"
if [ -e "$XDG_CONFIG_HOME/configtool/configtool.ini" ] && grep -q Geometry "$XDG_CONFIG_HOME/configtool/configtool.ini"; then
  fail "remembered: the window's size went into configtool.ini"
fi
start remembered --simulate gprs
read -r _ x y w h < <(grep '^window ' "$work/remembered.report")
[ "$w $h" = "900 800" ] || fail "remembered: the window came back at ${w}x$h, not 900x800"
[ "$x $y" = "40 30" ] || fail "remembered: the window came back at $x,$y, not 40,30"
quit remembered
echo "ok   size and place remembered in window-state.ini"

# After a firmware update its verdict is in view, at both sizes: the
# banner and the last status line inside the window.
unset QT_FONT_DPI
for scale in default 2; do
  size=default
  [ "$scale" = default ] || size="scale$scale"
  name="firmware-verdict-$size"
  shot="$work/$name.png"
  export XDG_CONFIG_HOME="$work/config-$name"
  export TMPDIR="$work/tmp-$name"
  mkdir -p "$TMPDIR"
  if [ "$scale" = default ]; then
    unset QT_SCALE_FACTOR
  else
    export QT_SCALE_FACTOR=$scale
  fi
  start "$name" --simulate gprs --record "$work/$name.rec" --screenshot "$shot"
  hide_panel
  update_firmware "$name"
  for _ in $(seq 100); do
    grep -q '^banner .* FW Changed\.$' "$work/$name.report" && break
    sleep 0.1
  done
  verdict=$(awk '
    function inside(a, b) {
      split(a, p); split(b, q)
      return p[1] >= q[1] && p[2] >= q[2] && p[1] + p[3] <= q[1] + q[3] && p[2] + p[4] <= q[2] + q[4]
    }
    { r[$1] = $2 " " $3 " " $4 " " $5; s = $6; for (k = 7; k <= NF; k++) s = s " " $k; t[$1] = s }
    END {
      bad = ""
      if (t["banner"] != "FW Changed.") bad = bad "; no banner \"FW Changed.\" (" t["banner"] ")"
      else if (!inside(r["banner"], r["window"])) bad = bad "; banner (" r["banner"] ") outside the window (" r["window"] ")"
      if (!("lastline" in r)) bad = bad "; empty status list"
      else if (!inside(r["lastline"], r["window"]) || !inside(r["lastline"], r["list"]))
        bad = bad "; last status line (" r["lastline"] ") out of view (" r["list"] ", window " r["window"] ")"
      if (bad != "") { print substr(bad, 3); exit 1 }
      print "banner at " r["banner"] ", last line at " r["lastline"] " in the window " r["window"]
    }' "$work/$name.report") || fail "$name: $verdict"
  quit "$name"
  [ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || fail "$name: no PNG screenshot"
  cp "$shot" "$shots/$name.png" || fail "$name: cannot keep the screenshot in $shots"
  echo "ok   $name: $verdict, screenshot"
done
unset QT_SCALE_FACTOR TMPDIR

# Pictures for the user guide, taken from the installed program in the same
# X server; they go to BUILD_DIR/screenshots/guide and are copied into
# docs/guide by hand when the window changes.
if ! command -v import >/dev/null; then
  echo "SKIP guide pictures: import (imagemagick) is not installed"
  exit 0
fi
guide="$shots/guide"
mkdir -p "$guide" || fail "cannot make $guide"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

picture() { # file
  sleep 0.5
  import -window "$wid" "$guide/$1" 2>/dev/null || fail "guide: cannot take $1"
  echo "ok   guide picture $1"
}
export XDG_CONFIG_HOME="$work/config-guide-main" # the first size each time
start guide-main --simulate gprs --record "$work/guide-main.rec"
hide_panel
picture main-window.png
update_firmware guide-main
# Tall enough, and scrolled back, to show the verdict and the attach below it.
xdotool windowsize --sync "$wid" 530 900 2>/dev/null
xdotool mousemove --window "$wid" 200 780 2>/dev/null
for _ in 1 2 3 4; do
  xdotool click 4 2>/dev/null
  sleep 0.2
done
picture firmware-verdict.png
quit guide-main

mkdir "$work/nothing" && cd "$work/nothing" || exit 1
export XDG_CONFIG_HOME="$work/config-guide-connect" # the first size each time
start guide-connect
picture connect-device.png
quit guide-connect

export XDG_CONFIG_HOME="$work/config-guide-bootloader" # the first size each time
start guide-bootloader bootloader --simulate gprs --sim-version 33
hide_panel
keys alt+u
picture update-bootloader-page.png
quit guide-bootloader

# A factory folder with nothing in it yet: a new factory.
mkdir "$work/factory" && cd "$work/factory" || exit 1
export XDG_CONFIG_HOME="$work/config-guide-production" # the first size each time
first_serial
start guide-production production --simulate pelmo
hide_panel
keys alt+d
sleep 3
picture production-page.png
quit guide-production
