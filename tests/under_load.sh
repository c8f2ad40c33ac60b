#!/usr/bin/env bash
# The suite on a machine as busy as a CI host: LOOPS loops rebuilding the
# project from scratch, each in a clone of its own, and a second clone's
# sanitizer suite run over and over, while this checkout runs its Release
# and sanitizer suites three times in a row, and the tests that wait on
# input or count a wait's calls 40 times. Fails at the first run that fails.
# Usage: tests/under_load.sh [LOOPS]   (12 unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
loops=${1:-12}
work=$(mktemp -d)
pids=()
stop_load() {
    # Each loop leads a process group of its own: end it, builds and all.
    for pid in "${pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_load EXIT
for i in $(seq "$loops"); do
    git clone -q . "$work/rebuild$i"
    setsid bash -c 'cmake -S "$1" -B "$1/build" >/dev/null 2>&1
        while :; do cmake --build "$1/build" --clean-first -j4 >/dev/null 2>&1; done' sh \
        "$work/rebuild$i" &
    pids+=($!)
done
git clone -q . "$work/sanitize"
setsid bash -c 'while :; do make -C "$1" sanitize >/dev/null 2>&1; done' sh "$work/sanitize" &
pids+=($!)
sleep 30 # the load builds up
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for run in 1 2 3; do
    echo "=== run $run of the suites"
    make test
    make sanitize
done
echo "=== the tests that wait on input or count a wait's calls, 40 times"
waits='interactive_input|terminal_input|foreground_taken|nonblocking|wait_for_the_rest|sleep_failing'
for tree in build build-sanitize; do
    ctest --test-dir "$tree" -R "$waits" --repeat until-fail:40 --parallel 4 --output-on-failure
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
