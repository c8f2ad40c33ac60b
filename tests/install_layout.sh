#!/bin/sh
# cmake --install into a staging folder puts the program, its manual, copyright
# and changelog in place.
set -e
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /opt/sq >/dev/null
test -x "$stage/opt/sq/bin/slot_queue" || { echo "no bin/slot_queue"; exit 1; }
test -f "$stage/opt/sq/share/man/man1/slot_queue.1" || { echo "no share/man/man1/slot_queue.1"; exit 1; }
test -f "$stage/opt/sq/share/doc/slot-queue/copyright" || { echo "no share/doc/slot-queue/copyright"; exit 1; }
test -f "$stage/opt/sq/share/doc/slot-queue/changelog" || { echo "no share/doc/slot-queue/changelog"; exit 1; }
