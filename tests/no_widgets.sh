#!/bin/sh
# A program linked to the core library alone must not load Qt's widget,
# GUI or print libraries: the command line and the tests run without a
# window system.
program="$1"
libs=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
found=$(printf '%s\n' "$libs" | grep -E 'libQt6(Widgets|Gui|PrintSupport)\.so' || true)
if [ -n "$found" ]; then
    echo "$program loads:"
    printf '%s\n' "$found"
    exit 1
fi
echo "$program loads no Qt widget, GUI or print library"
