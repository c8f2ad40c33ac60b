// What one key press sends the pause, as a pure function over the codes read
// so far.
#pragma once

#include <cstddef>

// The most codes of one key: a sequence that goes on past it is cut there.
constexpr std::size_t max_key_codes = 32;

// How many of the first n codes (n >= 1) make one key:
//   - a code that starts no sequence is a key;
//   - a UTF-8 lead byte comes with the continuation bytes it announces
//     (0x80-0xBF); a lead byte followed by anything else (a Latin-1 é is the
//     one byte 0xE9) is a key of its own;
//   - ESC comes with a CSI sequence (ESC [, parameter bytes 0x30-0x3F,
//     intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E), an SS3 sequence
//     (ESC O and one byte 0x20-0x7E), or the codes of one more key (Alt with
//     that key); ESC alone is a key.
// A code that cannot go on with the key ends it, and is not the key's. 0:
// the key may go on, so one more code is to be read if it comes in time;
// only while `more` may come, and below max_key_codes. Otherwise the key is
// what is there.
std::size_t key_length(const unsigned char *codes, std::size_t n, bool more);
