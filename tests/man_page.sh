#!/bin/sh
# The manual renders without a single warning.
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipping the manual check"
    exit 77
fi
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
