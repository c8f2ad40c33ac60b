# Why tests were skipped, from CTest's LastTest.log: one line a reason, with
# the count of tests skipped for it. A test skips by printing "SKIPPED:
# <reason>" and exiting with the skip status, or with GoogleTest's skip,
# whose reason is the line after "<file>:<line>: Skipped".
function finish() {
    if (skipped)
        count[reason == "" ? "no reason given" : reason]++
    skipped = 0
    reason = ""
}
/^[0-9]+\/[0-9]+ Testing: / { finish(); next }
reason_next { reason_next = 0; if (reason == "") reason = $0 }
/^SKIPPED: / { skipped = 1; reason = substr($0, 10) }
/: Skipped$/ { reason_next = 1 }
/^\[  SKIPPED \] / { skipped = 1 }
END {
    finish()
    for (r in count)
        printf "%d %s skipped: %s\n", count[r], count[r] == 1 ? "test" : "tests", r
}
