#!/bin/sh
# make install's install (cmake/install.cmake) into a staging folder puts
# the program, its manual and copyright in the folders the build chose
# (GNUInstallDirs: they differ between systems, such as man/ beside share/
# on OpenBSD), the same files with the same modes as cmake --install; an
# uninstall where one of the files is not the one the tree installs refuses
# and removes nothing, one where none is there fails, and one of the install
# removes it all, the package's folder too, its manual also with another
# date in the header.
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
"$cmake" "-DTREE=$build" "-DPREFIX=$prefix" "-DDESTDIR=$stage" -P "$source/cmake/install.cmake" >/dev/null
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
# The install rules of the build put the same files in place.
DESTDIR=$work/rules "$cmake" --install "$build" --prefix "$prefix" >/dev/null
listing() { (cd "$1" && find . -printf '%p %y %m\n' | sort); }
[ "$(listing "$stage")" = "$(listing "$work/rules")" ] || {
    echo "make install and cmake --install differ:"; listing "$stage"; listing "$work/rules"; exit 1
}
diff -r "$stage" "$work/rules"

uninstall() { # DESTDIR
    "$cmake" "-DTREE=$build" "-DPREFIX=$prefix" "-DDESTDIR=$1" -P "$source/cmake/uninstall.cmake"
}
# A manual of the same name that is not the one this tree installs.
cp -R "$stage" "$work/other"
man=$(under "$5")/man1/slot_queue.1
echo '.\" another version' >>"$work/other${man#"$stage"}"
if uninstall "$work/other" >"$work/out" 2>&1; then
    echo "an uninstall went ahead over a file it did not install:"; cat "$work/out"; exit 1
fi
grep -q "Not the file that this tree installs" "$work/out" || { cat "$work/out"; exit 1; }
count=$(find "$work/other" -type f | wc -l)
[ "$count" -eq 3 ] || { echo "an uninstall that refused removed files"; exit 1; }
# Nothing there at all.
mkdir "$work/empty"
if uninstall "$work/empty" >"$work/out" 2>&1; then
    echo "an uninstall with nothing installed succeeded:"; cat "$work/out"; exit 1
fi
grep -q "Nothing of slot_queue is installed" "$work/out" || { cat "$work/out"; exit 1; }
# A manual whose header shows the date of a later commit is still the one
# this tree installs.
sed '1s/ 1 [^ ]* / 1 1999-12-31 /' "$man" >"$work/man" && cat "$work/man" >"$man"
! cmp -s "$man" "$build/slot_queue.1" || { echo "the manual's header did not change"; exit 1; }
uninstall "$stage" >/dev/null
left=$(find "$stage" -type f)
[ -z "$left" ] || { echo "left after the uninstall: $left"; exit 1; }
[ ! -e "$(under "$6")" ] || { echo "the uninstall left $6"; exit 1; }
