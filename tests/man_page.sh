#!/bin/sh
# The built manual shows the program's version and the date of the sources
# (the package's date too); it and its source, which man reads in the source
# tree, render without a single warning, also as the ASCII text of the
# Windows zip, and the source has nothing left for the build to fill in.
# Usage: man_page.sh PAGE VERSION DATE SOURCE
head -n 1 "$1" | grep -F -q "\"slot_queue $2\"" || {
    echo "the manual's header does not show version $2: $(head -n 1 "$1")"
    exit 1
}
head -n 1 "$1" | grep -F -q " 1 $3 " || {
    echo "the manual's header does not show the date $3: $(head -n 1 "$1")"
    exit 1
}
if ! command -v groff >/dev/null 2>&1; then
    echo "SKIPPED: groff is not installed: no check of the manual's rendering"
    exit 77
fi
! grep -n '@' "$4" || { echo "the manual's source holds a placeholder"; exit 1; }
for page in "$1" "$4"; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
# The Windows zip has the manual as plain ASCII text: nothing in it may need
# more than ASCII.
warnings=$(groff -t -man -Tascii -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$1 as ASCII text: $warnings"; exit 1; }
# The zip's manual is the page as it holds on Windows (-rW1): nothing of
# POSIX's terminal, signals or tools, and the console's pause.
warnings=$(groff -t -man -Tascii -rW1 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$1 for Windows: $warnings"; exit 1; }
windows=$(groff -t -man -Tascii -P-cbou -rW1 "$1")
if posix=$(printf '%s\n' "$windows" |
    grep -n -E 'setsid|/dev/tty|stty|termios|SIG[A-Z]|kill|iutf8|SIGPIPE|job control|foreground|\$ '); then
    echo "the Windows manual holds what is POSIX's alone:"
    echo "$posix"
    exit 1
fi
printf '%s\n' "$windows" | grep -q 'CONIN\$' || { echo "the Windows manual has no console pause"; exit 1; }
printf '%s\n' "$windows" | grep -q 'slot_queue.exe' || { echo "the Windows manual does not name slot_queue.exe"; exit 1; }
