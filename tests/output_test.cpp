// The output buffer in the test's own process: what the program never writes
// between two flushes, a text longer than the buffer, a number at its very
// end, a negative number with only a few bytes left, still goes out whole and
// in order.
#include "child.h"
#include "console/console.h"
#include "console/internal.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t buffer_size = output_buffer_size;

struct output_case {
    const char *name;
    std::size_t held; // bytes in the buffer before the text
    std::size_t text; // bytes of the text, then the number -2147483648
};

// n letters that tell where each one stands: a piece out of place shows.
std::string letters(std::size_t n, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < from + n; ++i)
        s += static_cast<char>('a' + i % 23);
    return s;
}

NAMED_ROWS(output_case);

// What a child writes to standard output, a pipe, through the buffer: the
// writes that `write` makes, then a flush. It must end normally.
template <typename Writes> std::string written_by(Writes write) {
    int out[2];
    make_pipe(out);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        write();
        flush_output();
        _exit(0);
    }
    close(out[1]);
    std::string got;
    char block[65536];
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;)
        got.append(block, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    return got;
}

std::string written(const output_case &c) {
    const std::string held = letters(c.held, 0), text = letters(c.text, c.held);
    return written_by([&] {
        write_text(held.c_str());
        write_text(text.c_str());
        write_int(INT32_MIN);
        write_text("|");
    });
}

class output_buffer : public testing::TestWithParam<output_case> {};

TEST_P(output_buffer, a_text_and_a_number_go_out_whole_and_in_order) {
    const output_case &c = GetParam();
    EXPECT_EQ(written(c), letters(c.held + c.text, 0) + "-2147483648|");
}

INSTANTIATE_TEST_SUITE_P(
    around_its_size, output_buffer,
    testing::Values(output_case{"a_text_that_fills_it_exactly", 0, buffer_size},
                    output_case{"a_text_one_byte_longer", 0, buffer_size + 1},
                    output_case{"a_text_of_several_buffers_after_some_held", 100, 3 * buffer_size},
                    output_case{"a_number_where_it_just_fits", buffer_size - 11, 0},
                    output_case{"a_number_where_it_does_not_fit", buffer_size - 6, 0}),
    row_name());

// A negative number with only a few bytes of the buffer left: its minus sign
// needs room too. Were it left out of the room the number takes, the sign or
// the last digit would land past the buffer, and the text after it, longer
// than the buffer, would run off its end.
struct negative_case {
    std::size_t left; // bytes of the buffer still free before the number
    std::int32_t value;
};

void PrintTo(const negative_case &c, std::ostream *os) {
    *os << c.value << " with " << c.left << " bytes left";
}

class negative_number_near_the_end : public testing::TestWithParam<negative_case> {};

TEST_P(negative_number_near_the_end, goes_out_whole_and_so_does_a_long_text_after_it) {
    const negative_case &c = GetParam();
    const std::size_t held = buffer_size - c.left, after = buffer_size + 100;
    const std::string before = letters(held, 0), text = letters(after, held);
    const std::string got = written_by([&] {
        write_text(before.c_str());
        write_int(c.value);
        write_text(text.c_str());
        write_text("|");
    });
    EXPECT_EQ(got, before + std::to_string(c.value) + text + "|");
}

std::vector<negative_case> negative_cases() {
    std::vector<negative_case> cases;
    for (std::int32_t value : {INT32_MIN, -1, -12345})
        for (std::size_t left = 1; left <= 12; ++left)
            cases.push_back({left, value});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(minus_sign, negative_number_near_the_end,
                         testing::ValuesIn(negative_cases()),
                         [](const testing::TestParamInfo<negative_case> &i) {
                             std::string value = i.param.value == INT32_MIN
                                                     ? "int32_min"
                                                     : "minus_" + std::to_string(-i.param.value);
                             return value + "_with_" + std::to_string(i.param.left) + "_bytes_left";
                         });

} // namespace
