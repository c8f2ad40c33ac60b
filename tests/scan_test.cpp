#include "console/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct scan_case {
    const char *text;
    std::int32_t value;
    std::size_t used; // 0: no number, the text stays for the next read
};

void PrintTo(const scan_case &c, std::ostream *os) {
    *os << testing::PrintToString(std::string(c.text));
}

class scan_forms : public testing::TestWithParam<scan_case> {};

TEST_P(scan_forms, value_and_what_stays_in_the_input) {
    const scan_case &c = GetParam();
    std::string text = c.text;
    scan_result r = scan_int(text.data(), text.size());
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.used, c.used) << "left in the input: " << text.substr(r.used);
}

INSTANTIATE_TEST_SUITE_P(
    number_rules, scan_forms,
    testing::Values(
        // Decimal, signs, and the first non-digit ending the number.
        scan_case{"42\n", 42, 2}, scan_case{"+7 ", 7, 2}, scan_case{"-13x", -13, 3},
        scan_case{"12abc\n", 12, 2},
        // A leading 0 is octal and itself a digit; 8 and 9 are no octal digits.
        scan_case{"017\n", 15, 3}, scan_case{"09\n", 0, 1}, scan_case{"010", 8, 3},
        scan_case{"0\n", 0, 1}, scan_case{"-0\n", 0, 2},
        // Hexadecimal in either case.
        scan_case{"0x6\n", 6, 3}, scan_case{"-0x1A\n", -26, 5}, scan_case{"0XfF ", 255, 4},
        scan_case{"0x1g", 1, 3},
        // No digit: nothing is taken.
        scan_case{"abc\n", 0, 0}, scan_case{"-\n", 0, 0}, scan_case{"+-1", 0, 0},
        scan_case{"0x\n", 0, 0}, scan_case{"-0xg", 0, 0}, scan_case{" 5", 0, 0},
        // At most 15 characters, and values beyond the range are clamped.
        scan_case{"1234567890123456\n", 2147483647, 15},
        scan_case{"-1234567890123456", -2147483647 - 1, 15}, scan_case{"000000000000000123", 0, 15},
        scan_case{"+0x7fffffffffffff", 2147483647, 15}, scan_case{"2147483647\n", 2147483647, 10},
        scan_case{"-2147483648\n", -2147483647 - 1, 11}, scan_case{"2147483648\n", 2147483647, 10},
        scan_case{"037777777777", 2147483647, 12}));

TEST(scan_int, tells_when_more_input_could_extend_the_number) {
    struct {
        const char *text;
        bool more;
    } cases[] = {{"12", true}, {"12\n", false}, {"-", true},    {"0x", true},
                 {"0", true},  {"", true},      {"abc", false}, {"123456789012345", false}};
    for (auto &c : cases)
        EXPECT_EQ(scan_int(c.text, std::string(c.text).size()).more, c.more) << c.text;
}

TEST(scan_int, reads_no_further_than_its_length) {
    // Only "12" belongs to the buffer; the 3 after it must not count.
    const char text[] = "123";
    scan_result r = scan_int(text, 2);
    EXPECT_EQ(r.value, 12);
    EXPECT_EQ(r.used, 2u);
}

} // namespace
