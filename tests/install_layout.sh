#!/bin/sh
# cmake --install into a staging folder puts the program, its manual, copyright
# and changelog in the folders the build chose (GNUInstallDirs: they differ
# between systems, such as man/ beside share/ on OpenBSD).
# Usage: install_layout.sh BUILD BINDIR MANDIR DOCDIR (the last three relative
# to the prefix, or absolute)
set -e
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/sq
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
under() { # DIR -> where DIR lies in the staging folder
    case $1 in
    /*) echo "$stage$1" ;;
    *) echo "$stage$prefix/$1" ;;
    esac
}
test -x "$(under "$2")/slot_queue" || { echo "no $2/slot_queue"; exit 1; }
test -f "$(under "$3")/man1/slot_queue.1" || { echo "no $3/man1/slot_queue.1"; exit 1; }
test -f "$(under "$4")/copyright" || { echo "no $4/copyright"; exit 1; }
test -f "$(under "$4")/changelog" || { echo "no $4/changelog"; exit 1; }
# Nothing else: every file installed is one of those four.
count=$(find "$stage" -type f | wc -l)
[ "$count" -eq 4 ] || { echo "$count files installed, not 4:"; find "$stage" -type f; exit 1; }
