// One way to name the rows of a parameterised test's table, whose row type
// has a `name`: row_name() names each test after its row, and
// NAMED_ROWS(type); makes GoogleTest print a row as its name (it defines
// PrintTo beside the row type, where GoogleTest looks for it).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct row_name {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row> &info) const {
        return std::string(info.param.name);
    }
};

#define NAMED_ROWS(Row)                                                                            \
    inline void PrintTo(const Row &row, std::ostream *os) {                                        \
        *os << row.name;                                                                           \
    }                                                                                              \
    static_assert(true)
