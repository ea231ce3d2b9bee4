# Sourced by the scripts that show a window: start_xvfb DIR starts an X
# server of their own and points DISPLAY at it. Xvfb picks a free display
# itself and writes its number to fd 3 (DIR/display); its messages go to
# DIR/xvfb.log. Sets `xvfb` to its process id, for the caller to stop it.
# Returns 1 when it did not start.
start_xvfb() {
  local dir="$1" _
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || return 1
  export DISPLAY=":$(head -n1 "$dir/display")"
}
