#!/bin/sh
# Unmounts the test volumes left under the given folder by a test that
# crashed, frees their loop devices and removes them. Touches nothing
# outside that folder.
dir="$1"
[ -n "$dir" ] && [ -d "$dir" ] || exit 0
mounted() { awk -v d="$1/" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo; }
mounted "$dir" | sort -r | while read -r m; do
  umount "$m" 2>/dev/null || umount -l "$m"
done
for vol in "$dir"/volume-*; do
  [ -d "$vol" ] || continue
  if [ -e "$vol/fs.img" ]; then
    losetup -l -n -O NAME -j "$vol/fs.img" 2>/dev/null | while read -r dev; do losetup -d "$dev"; done
  fi
  [ -z "$(mounted "$vol")" ] && rm -rf "$vol"
done
exit 0
