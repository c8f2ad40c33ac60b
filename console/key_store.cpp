// The keys' store: see key_store.h.
#include "console/key_store.h"

#include <cstring>

namespace {

// Clears away a key that is used up: the codes read past it begin the next
// one, which may be whole already.
void next_key(key_store &store) {
    if (store.read > store.length) {
        std::memmove(store.codes, store.codes + store.length, store.read - store.length);
        store.read -= store.length;
        store.length = key_length(store.codes, store.read, true);
    } else {
        store.read = store.length = 0;
    }
    store.handed = 0;
}

} // namespace

bool add_code(key_store &store, unsigned char code, long long now_ms) {
    store.codes[store.read++] = code;
    store.wait_from_ms = now_ms;
    if (store.read == max_key_codes)
        store.cut_ms = now_ms;
    store.length = key_length(store.codes, store.read, true);
    return store.length > 0;
}

int rest_wait_ms(const key_store &store, long long now_ms, bool utf8) {
    if (!utf8 && key_awaits_text(store.codes, store.read))
        return 0;
    long long left = sequence_wait_ms - (now_ms - store.wait_from_ms);
    if (store.read >= max_key_codes) {
        long long overlong_left = overlong_wait_ms - (now_ms - store.cut_ms);
        if (overlong_left < left)
            left = overlong_left;
    }
    return left > 0 ? static_cast<int>(left) : -1;
}

bool end_key(key_store &store) {
    if (store.length == 0 && store.read > 0)
        store.length = key_length(store.codes, store.read, false);
    if (store.length > max_key_codes) {
        std::memmove(store.codes + max_key_codes, store.codes + store.length,
                     store.read - store.length);
        store.read -= store.length - max_key_codes;
        store.length = max_key_codes;
    }
    return store.length > 0;
}

int take_code(key_store &store, long long now_ms, bool utf8) {
    if (store.handed == store.length)
        next_key(store);
    if (store.length == 0 && store.read > 0 && rest_wait_ms(store, now_ms, utf8) < 0)
        end_key(store);
    return store.handed < store.length ? store.codes[store.handed++] : -1;
}

const unsigned char *past_key(const key_store &store, std::size_t &n) {
    n = store.read - store.length;
    return store.codes + store.length;
}

void drop_past_key(key_store &store) {
    store.read = store.length;
}
