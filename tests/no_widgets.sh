#!/bin/sh
# Programs linked to the core library alone must not load Qt's widget,
# GUI or print libraries: the command line and the tests run without a
# window system.
status=0
for program in "$@"; do
    libs=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
    found=$(printf '%s\n' "$libs" | grep -E 'libQt6(Widgets|Gui|PrintSupport)\.so' || true)
    if [ -n "$found" ]; then
        echo "$program loads:"
        printf '%s\n' "$found"
        status=1
    else
        echo "$program loads no Qt widget, GUI or print library"
    fi
done
exit $status
