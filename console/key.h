// What one key press sends the pause, as a pure function over the codes read
// so far.
#pragma once

#include <cstddef>

// The most codes of one key, each ending one pause: a sequence that goes on
// past it is cut there, and the rest of it is dropped.
constexpr std::size_t max_key_codes = 32;
// The most codes read of one key: a sequence cut at max_key_codes is still
// read to its end, so that none of it is taken for the next key, up to here.
constexpr std::size_t max_read_codes = 256;

// How many of the first n codes (n >= 1) make one key:
//   - a code that starts no sequence is a key;
//   - a UTF-8 lead byte comes with the continuation bytes it announces
//     (0x80-0xBF); a lead byte followed by anything else (a Latin-1 é is the
//     one byte 0xE9) is a key of its own;
//   - CSI, ESC [ or the 8-bit 0x9B: parameter bytes 0x30-0x3F, intermediate
//     bytes 0x20-0x2F, a final byte 0x40-0x7E; also `$` right after the
//     parameters (rxvt's shifted keys, ESC [ 2 $), and [ with one byte
//     0x40-0x7E (the Linux console's F1-F5, ESC [ [ A);
//   - SS3, ESC O or the 8-bit 0x8F: parameter bytes and a final byte
//     0x40-0x7E (modified F1-F4, ESC O 2 P), or else one byte 0x20-0x7E;
//   - ESC ? and one of vt52's keypad codes, l to y or M;
//   - ESC ESC is Alt+Esc, unless [ or O follows;
//   - otherwise ESC comes with the codes of one more key (Alt with that key);
//     ESC alone is a key.
// A code that cannot go on with the key ends it, and is not the key's; a
// CSI or SS3 that such a code breaks within max_key_codes is only its
// introducer (ESC [, ESC O, 0x9B, 0x8F, ESC [ [; with an ESC in front if one
// came), and the codes after that are not the key's either. 0:
// the key may go on, so one more code is to be read if it comes in time;
// only while `more` may come, and below max_read_codes. Otherwise the key is
// what is there.
std::size_t key_length(const unsigned char *codes, std::size_t n, bool more);

// Whether a key that may go on waits for the rest of a UTF-8 character, as
// opposed to the rest of a sequence.
bool key_awaits_text(const unsigned char *codes, std::size_t n);
