#!/bin/sh
# Unmounts the test volumes left under the given folder by a test that
# crashed, and frees their loop devices. Touches nothing outside it.
dir="$1"
[ -n "$dir" ] && [ -d "$dir" ] || exit 0
awk -v d="$dir/" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo | sort -r | while read -r m; do
  umount "$m" 2>/dev/null || umount -l "$m"
done
for img in "$dir"/volume-*/fs.img; do
  [ -e "$img" ] || continue
  losetup -l -n -O NAME -j "$img" 2>/dev/null | while read -r dev; do losetup -d "$dev"; done
done
rm -rf "$dir"/volume-*
exit 0
