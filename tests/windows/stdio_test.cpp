// Standard input and output of slot_queue.exe that fail: status 2 and one
// line on standard error with the C runtime's text for the error.
#include "../dialogue.h"
#include "../rows.h"
#include "program.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct failure_case {
    const char *name;
    input_from in;
    output_to out;
    std::string message;
};

NAMED_ROWS(failure_case);

class failing_stdio : public testing::TestWithParam<failure_case> {};

TEST_P(failing_stdio, status_2_and_one_line_of_why) {
    const failure_case &c = GetParam();
    run_options options;
    options.input = "3\n6\n";
    options.in = c.in;
    options.out = c.out;
    options.console = false;
    program_run run(options);
    EXPECT_EQ(run.exit_code(), 2u);
    EXPECT_EQ(run.err(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    windows, failing_stdio,
    testing::Values(
        failure_case{"no_standard_output", input_from::file, output_to::none,
                     "slot_queue: standard output: Bad file descriptor\n"},
        failure_case{"no_standard_input", input_from::none, output_to::pipe,
                     "slot_queue: standard input: Bad file descriptor\n"},
        // A pipe whose reader is gone, in the forms that Windows reports: the
        // pipe is being closed (wine's word for a closed pipe of either kind),
        // broken, not connected (a named pipe disconnected).
        failure_case{"output_to_a_pipe_whose_reader_is_gone", input_from::file,
                     output_to::closed_pipe, "slot_queue: standard output: Broken pipe\n"},
        failure_case{"output_to_a_named_pipe_whose_server_closed_it", input_from::file,
                     output_to::named_pipe_closed, "slot_queue: standard output: Broken pipe\n"},
        failure_case{"output_to_a_named_pipe_whose_server_disconnected_it", input_from::file,
                     output_to::named_pipe_disconnected,
                     "slot_queue: standard output: Broken pipe\n"},
        failure_case{"output_to_a_file_open_for_reading", input_from::file,
                     output_to::read_only_file,
                     "slot_queue: standard output: Bad file descriptor\n"},
        failure_case{"input_from_a_file_open_for_writing", input_from::write_only_file,
                     output_to::pipe, "slot_queue: standard input: Bad file descriptor\n"}),
    row_name());

} // namespace
