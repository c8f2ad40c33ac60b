// Checks of the pause that the terminal tests share: a stop and a continue,
// the wait taken up again, and a run that ends with the terminal sane.
#pragma once

#include "child.h"
#include "dialogue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

// Expects the program stopped by `sig` with the terminal's modes given back,
// then continues it.
inline void expect_stop_then_continue(pty_run &p, int sig) {
    int status = p.next_status();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), sig);
    EXPECT_TRUE(canonical_with_echo(p.modes()));
    kill(p.pid(), SIGCONT);
}

// Back in the pause: its modes, its prompt shown again, no key taken yet.
inline void expect_pause_taken_up(pty_run &p) {
    ASSERT_TRUE(p.wait_for("\n " + pause_prompt)) << "the prompt is not shown again";
    ASSERT_TRUE(p.wait_raw(true)) << "not back in the pause";
    EXPECT_EQ(p.settle(200), "") << "the pause ended without a key";
}

// Out of the pause, at the menu: the exit, and the terminal's own modes.
inline void expect_sane_to_the_end(pty_run &p) {
    ASSERT_TRUE(p.wait_for(menu_prompt));
    EXPECT_FALSE(p.wait_raw(true, 200)) << "the pause's modes were left behind";
    EXPECT_EQ(p.choose_exit(), exited(1));
    EXPECT_TRUE(canonical_with_echo(p.modes()));
}

// The pause waits in its modes and one key ends it; then as above.
inline void expect_one_key_ends_it(pty_run &p) {
    ASSERT_TRUE(p.wait_raw(true)) << "not in the pause's modes";
    EXPECT_EQ(p.settle(200).find(menu_prompt), std::string::npos) << "ended without a key";
    p.type("k");
    expect_sane_to_the_end(p);
}
