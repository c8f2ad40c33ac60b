#!/bin/sh
# The manual shows the program's version and the date of the sources (the
# package's date too) and renders without a single warning.
# Usage: man_page.sh PAGE VERSION DATE
head -n 1 "$1" | grep -F -q "\"slot_queue $2\"" || {
    echo "the manual's header does not show version $2: $(head -n 1 "$1")"
    exit 1
}
head -n 1 "$1" | grep -F -q " 1 $3 " || {
    echo "the manual's header does not show the date $3: $(head -n 1 "$1")"
    exit 1
}
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipping the manual check"
    exit 77
fi
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
