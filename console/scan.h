// The number syntax of read_int, as a pure function over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t max_number_chars = 15;

struct scan_result {
    std::int32_t value; // the number, clamped to the int32 range; 0 if none
    std::size_t used;   // characters that make up the number; 0 if there is none
    bool more;          // the scan ran into the end of the buffer before its limit,
                        // so more input could extend the number
};

scan_result scan_int(const char *text, std::size_t len);
