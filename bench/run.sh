#!/usr/bin/env bash
# Benchmark of a scripted dialogue: slot_queue driven through its standard
# input with no controlling terminal, its output to /dev/null.
# Usage: bench/run.sh [--count] [PROGRAM] [COMMANDS]
# With --count, only the imports and the instruction count, on 20,000
# commands unless told: seconds, for CI.
set -euo pipefail

count_only=false
if [ "${1:-}" = --count ]; then
    count_only=true
    shift
fi
program=${1:-build/slot_queue}
commands=${2:-$($count_only && echo 20000 || echo 200000)}

# Instructions per command that this program has been brought to (see
# README.md, with the date and the toolchain): the count may be up to 10%
# above it, not more. Counts do not depend on the machine's load.
reference=1151
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fixed-seed mix: 40% adds of small numbers, 35% deletes, 15% displays and
# 10% choices that run nothing, then 6. Park-Miller's generator, so that every
# awk draws the same numbers. Alongside, the number of output flushes that the
# dialogue fixes (each one write): 3 for the first menu, 13 for a display or a
# delete, 4 for a choice that runs nothing, 14 for an add, and 5 for the add
# refused without a display (nine held, rear on slot 9).
generate() { # COUNT FILE -> prints the flush count
    awk -v n="$1" -v out="$2" 'BEGIN {
        seed = 20261222; held = 0; rear = 0; flushes = 3
        for (i = 0; i < n; i++) {
            seed = (seed * 16807) % 2147483647; r = seed % 100
            if (r < 40) {
                seed = (seed * 16807) % 2147483647
                printf "1\n%d\n", seed % 99 + 1 > out
                if (held == 9 && rear == 9) flushes += 5
                else { flushes += 14; if (held < 9) { held++; rear = rear % 9 + 1 } }
            } else if (r < 75) { print "2" > out; flushes += 13; if (held > 0) held-- }
            else if (r < 90) { print "3" > out; flushes += 13 }
            else { print (r < 95 ? "4" : "7") > out; flushes += 4 }
        }
        print "6" > out
        print flushes
    }'
}

run() { # INPUT
    setsid -w "$program" <"$1" >/dev/null || [ $? -eq 1 ]
}

now_ns() { date +%s%N; }

# What the program imports, read from the binary measured here, checked
# against what the figures below rest on: nothing but these calls of the C
# library (no heap, no strings, no formatted I/O, no C++ runtime library), and
# the hardening's own calls, so that the figures are those of the hardened
# program. Any other call fails the bench until the list and README say why.
expected="__libc_start_main __cxa_finalize _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable
    __gmon_start__ exit _exit _Exit
    __stack_chk_fail __memmove_chk __memcpy_chk __read_chk __fdelt_chk
    memchr memcmp memcpy memmove strlen __errno_location strerror
    read write open close fcntl poll ppoll pselect isatty clock_gettime
    tcgetattr tcsetattr tcgetpgrp tcgetsid getpgrp getsid
    sigaction sigaddset sigdelset sigemptyset sigismember sigpending sigprocmask raise
    __libc_current_sigrtmin __libc_current_sigrtmax"
imports=$(nm -D --undefined-only "$program" | awk '{print $NF}' | sed 's/@.*//' | sort)
unexpected=$(comm -23 <(echo "$imports") <(tr -s ' \n' '\n\n' <<<"$expected" | sed '/^$/d' | sort))
[ -z "$unexpected" ] || { echo "imported calls outside the expected list:" $unexpected; exit 1; }
for call in __stack_chk_fail __memmove_chk; do
    grep -q -x "$call" <<<"$imports" || { echo "$program does not import $call: not the hardened build"; exit 1; }
done
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || { echo "$program loads more than the C library: $needed"; exit 1; }

# The instructions that run in the process, dynamic loading included, and
# where: callgrind's table of functions, its first ten lines. Fails above the
# limit.
count_instructions() {
    setsid -w valgrind --tool=callgrind --callgrind-out-file="$work/callgrind" \
        "$program" <"$work/dialogue" 2>"$work/callgrind.log" >/dev/null || true
    local instructions
    instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log")
    [ -n "$instructions" ] || { cat "$work/callgrind.log"; echo "callgrind counted nothing"; exit 1; }
    local per_command=$((instructions / commands)) limit=$((reference * 11 / 10))
    echo "instructions in the process per command: $per_command (callgrind; limit $limit)"
    echo "where they run, callgrind's top ten functions:"
    callgrind_annotate --auto=no --threshold=100 "$work/callgrind" | sed -n '/file:function/,$p' | sed -n '3,12p'
    [ "$per_command" -le "$limit" ] || {
        echo "$per_command instructions per command: more than 10% above $reference (bench/README.md)"
        exit 1
    }
}

flushes=$(generate "$commands" "$work/dialogue")
bytes=$(stat -c %s "$work/dialogue")
echo "program: $program; dialogue: $commands commands, $bytes bytes"

if $count_only; then
    command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }
    count_instructions
    exit 0
fi

run "$work/dialogue" # warm-up
times=()
for _ in 1 2 3 4 5; do
    t0=$(now_ns)
    run "$work/dialogue"
    times+=($(($(now_ns) - t0)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "commands per second: $((commands * 1000000000 / median)) (median of 5 runs, $((median / 1000000)) ms a run)"

if command -v strace >/dev/null; then
    setsid -w strace -o "$work/trace" -e trace=read,write "$program" <"$work/dialogue" >/dev/null || true
    writes=$(grep -c '^write(1,' "$work/trace")
    reads=$(grep -c '^read(0,' "$work/trace")
    other=$(grep -v -c -E '^(write\(1,|read\(0,|read\([0-9]+, "\\177ELF|\+\+\+ exited)' "$work/trace" || true)
    awk -v w="$writes" -v r="$reads" -v n="$commands" -v f="$flushes" -v b="$bytes" 'BEGIN {
        printf "write calls per command: %.4f (%d writes; the dialogue has %d flushes)\n", w / n, w, f
        printf "read calls per command: %.6f (%d reads of standard input; %d blocks of 64 KiB)\n",
            r / n, r, int((b + 65535) / 65536)
    }'
    echo "other read and write calls: $other"
else
    echo "write and read calls: strace is not installed"
fi

if [ -x /usr/bin/time ]; then
    rss=$( { /usr/bin/time -f %M setsid -w "$program" <"$work/dialogue" >/dev/null || true; } 2>&1 | tail -1)
    echo "peak resident memory: $rss KiB"
fi

if command -v valgrind >/dev/null; then
    for n in 1000 100000; do
        generate "$n" "$work/d$n" >/dev/null
        allocs=$( (setsid -w valgrind "$program" <"$work/d$n" 2>&1 >/dev/null || true) |
            sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p')
        echo "heap allocations, $n commands: $allocs"
    done
    count_instructions
else
    echo "heap allocations: valgrind is not installed"
fi

# Start-up: a run of "6\n" beside /bin/true, each 500 times.
printf '6\n' >"$work/six"
t0=$(now_ns)
for _ in $(seq 500); do run "$work/six"; done
t1=$(now_ns)
for _ in $(seq 500); do setsid -w /bin/true </dev/null; done
t2=$(now_ns)
echo "start-up: $(((t1 - t0) / 500000)) us a run of \"6\", $(((t2 - t1) / 500000)) us a run of /bin/true"
echo "libraries loaded: $needed"
echo "library calls, all in the expected list: $(tr '\n' ' ' <<<"$imports")"
