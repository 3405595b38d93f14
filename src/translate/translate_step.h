// One byte of the translation, all rules at once: the building block the
// vector versions use for the few bytes at the ends of a piece.
#pragma once

#include "verlix.h"
#include "ending_pairs.h"
#include "swap_letters.h"

namespace verlix {
namespace {
template <bool crlf>
inline unsigned char* translate_byte(verlix_state& state, unsigned char b,
                                     unsigned char* out) {
    if (!is_ascii_letter(b)) {
        if (const char e = ending_suffix(state.before_last, state.last)) {
            *out++ = static_cast<unsigned char>(e);
            *out++ = static_cast<unsigned char>(e);
            state.last = static_cast<unsigned char>(e);
        }
        if (crlf && b == '\n') *out++ = '\r';
    }
    *out++ = swap_letter(b);
    state.before_last = state.last;
    state.last = b;
    return out;
}
}  // namespace
}  // namespace verlix
