#!/bin/sh
# The manual shows the program's version and renders without a single warning.
# Usage: man_page.sh PAGE VERSION
head -n 1 "$1" | grep -F -q "\"slot_queue $2\"" || {
    echo "the manual's header does not show version $2: $(head -n 1 "$1")"
    exit 1
}
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipping the manual check"
    exit 77
fi
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
