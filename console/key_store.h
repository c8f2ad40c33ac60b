// The codes of the keys read from the keyboard, kept for the pauses: each
// code ends one pause (an arrow key ends three), so the pauses after the one
// that read a key hand its codes out from here. Pure: the caller reads the
// codes and tells the time.
//
// To learn that a key has ended, the pause may read one code or more past it
// (Alt+[ and then 3 Enter: the 3 shows that the sequence is broken). Those
// codes were typed after the key: the caller hands them to standard input
// when that is the same terminal, or else keeps them here, where they begin
// the next key.
#pragma once

#include "console/key.h"

#include <cstddef>

// How long the rest of a key may take to come after its last code (terminal
// libraries wait about as long).
constexpr int sequence_wait_ms = 50;
// How long a sequence cut at max_key_codes may still take to end, however
// fast its codes come (Alt+[ and a digit held down).
constexpr int overlong_wait_ms = 200;

struct key_store {
    unsigned char codes[max_read_codes];
    std::size_t read;       // codes in the store
    std::size_t length;     // of those, the key's; 0 while it is not whole
    std::size_t handed;     // of the key's, those handed out
    long long wait_from_ms; // the wait for the key's rest counts from then
    long long cut_ms;       // when the key reached max_key_codes
};

// Puts in a code read at now_ms; true once the key is whole. Only while the
// store holds no whole key, and below max_read_codes.
bool add_code(key_store &store, unsigned char code, long long now_ms);

// The wait for the key's rest starts again in full, as after a signal.
inline void wait_again(key_store &store, long long now_ms) {
    store.wait_from_ms = now_ms;
}

// How long the rest of the key begun may still take to come at now_ms, in
// milliseconds; 0: only what has come already, -1: the wait is over. The
// rest of a UTF-8 character is waited for only where the terminal sends
// UTF-8 (`utf8`): elsewhere é is the one byte 0xE9.
int rest_wait_ms(const key_store &store, long long now_ms, bool utf8);

// The wait is over: the codes there are the key as they stand, and those of
// a sequence past max_key_codes are dropped, ending no pause. False when
// there is no key.
bool end_key(key_store &store);

// The next code of a whole key, or of one whose wait is over at now_ms,
// from the codes kept; -1 when the keyboard is to be read.
int take_code(key_store &store, long long now_ms, bool utf8);

// The codes read past the key, n of them: what was typed after it.
const unsigned char *past_key(const key_store &store, std::size_t &n);
// Forgets them, once standard input has taken them.
void drop_past_key(key_store &store);
