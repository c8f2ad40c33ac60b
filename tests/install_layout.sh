#!/bin/sh
# cmake --install into a staging folder puts the program and its manual in place.
set -e
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /opt/sq >/dev/null
test -x "$stage/opt/sq/bin/slot_queue" || { echo "no bin/slot_queue"; exit 1; }
test -f "$stage/opt/sq/share/man/man1/slot_queue.1" || { echo "no share/man/man1/slot_queue.1"; exit 1; }
