#!/bin/sh
# Runs a Windows program of the build under wine, headless, in the wine prefix
# of this build tree ($1), made on the first run and kept.
#   wine.sh PREFIX PROGRAM.exe [ARGS...]
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The wine server and wine's own processes, started away from the caller's
# output: started by the program's wine, they would hold the test's output
# open for seconds after the program. They stay for a minute after the last
# program. Several tests may start at once: one starts them, the others wait.
# (None of them may hold the lock's descriptor: it would stay locked while
# they run.)
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
fi
if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot </dev/null >/dev/null 2>&1 9>&-
fi
exec 9>&-
exec wine "$@"
