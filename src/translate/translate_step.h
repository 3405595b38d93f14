// One byte of the translation, all rules at once: the building block the
// vector versions use for the few bytes at the ends of a piece.
#pragma once

#include "ending_pairs.h"
#include "swap_letters.h"
#include "verlix.h"

namespace verlix {
namespace {
// Where the two characters in state end an ending, and so a boundary
// after them takes the suffix: writes it at out (moved past it) and returns
// its letter; otherwise writes nothing and returns 0.
inline char write_suffix(const verlix_state& state, unsigned char*& out) {
    const char e = ending_suffix(state.before_last, state.last);
    if (e) {
        *out++ = static_cast<unsigned char>(e);
        *out++ = static_cast<unsigned char>(e);
    }
    return e;
}

template <bool crlf>
inline unsigned char* translate_byte(verlix_state& state, unsigned char b, unsigned char* out) {
    if (!is_ascii_letter(b)) {
        if (const char e = write_suffix(state, out)) state.last = static_cast<unsigned char>(e);
        if (crlf && b == '\n') *out++ = '\r';
    }
    *out++ = swap_letter(b);
    state.before_last = state.last;
    state.last = b;
    return out;
}
}  // namespace
}  // namespace verlix
