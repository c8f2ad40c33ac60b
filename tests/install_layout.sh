#!/bin/sh
# cmake --install into a staging folder puts the program, its manual and
# copyright in the folders the build chose (GNUInstallDirs: they differ
# between systems, such as man/ beside share/ on OpenBSD); an uninstall
# with another DESTDIR refuses and removes nothing, one with the install's
# removes it all; the records of other installs from the tree stay.
# Usage: install_layout.sh CMAKE SOURCE BUILD BINDIR MANDIR DOCDIR (the last
# three relative to the prefix, or absolute); CMAKE is the cmake that
# configured BUILD.
set -e
cmake=$1
source=$2
build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
prefix=/opt/sq
records_before=$(ls "$build/installs" 2>/dev/null || true)
DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >/dev/null
under() { # DIR -> where DIR lies in the staging folder
    case $1 in
    /*) echo "$stage$1" ;;
    *) echo "$stage$prefix/$1" ;;
    esac
}
test -x "$(under "$4")/slot_queue" || { echo "no $4/slot_queue"; exit 1; }
test -f "$(under "$5")/man1/slot_queue.1" || { echo "no $5/man1/slot_queue.1"; exit 1; }
test -f "$(under "$6")/copyright" || { echo "no $6/copyright"; exit 1; }
# Nothing else: every file installed is one of those three (the Debian
# changelog is the package's alone).
count=$(find "$stage" -type f | wc -l)
[ "$count" -eq 3 ] || { echo "$count files installed, not 3:"; find "$stage" -type f; exit 1; }

uninstall() { # DESTDIR
    "$cmake" "-DRECORDS=$build/installs" "-DPREFIX=$prefix" "-DDESTDIR=$1" \
        -P "$source/cmake/uninstall.cmake"
}
# The same files under another DESTDIR were not installed from here.
cp -R "$stage" "$work/other"
if uninstall "$work/other" >"$work/out" 2>&1; then
    echo "an uninstall with another DESTDIR went ahead:"; cat "$work/out"; exit 1
fi
grep -q "Nothing was installed from this build tree" "$work/out" || { cat "$work/out"; exit 1; }
count=$(find "$work/other" -type f | wc -l)
[ "$count" -eq 3 ] || { echo "an uninstall that refused removed files"; exit 1; }
uninstall "$stage" >/dev/null
left=$(find "$stage" -type f)
[ -z "$left" ] || { echo "left after the uninstall: $left"; exit 1; }
[ ! -e "$(under "$6")" ] || { echo "the uninstall left $6"; exit 1; }
records_after=$(ls "$build/installs" 2>/dev/null || true)
[ "$records_before" = "$records_after" ] || {
    echo "the records of installs from the tree were $records_before, now $records_after"
    exit 1
}
