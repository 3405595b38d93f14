// The vector translation, written once for any vector width V provides.
//
// Most bytes come out as they went in, bar the letter exchange. For each
// block of V::width bytes the lanes are classified at once; the only places
// that differ from an exchange-only copy are a suffix to insert before a
// boundary and a CR to insert before a newline. Those few places are
// handled one by one, and the stretches between them are copied as whole
// vectors. Include this only after the headers it uses and, for a wider
// instruction set, inside that set's target region.
#pragma once

#include <cstdint>
#include <cstring>

#include "translate_step.h"

namespace {
template <class V>
std::size_t translate_vectors(translation_state& state, const unsigned char* in,
                              std::size_t n, unsigned char* out) {
    constexpr std::size_t width = V::width;
    unsigned char* o = out;
    std::size_t i = 0;
    // Each block looks back two bytes; the first two bytes of a piece look
    // back into the state instead.
    for (; i < n && i < 2; ++i) o = translate_byte(state, in[i], o);
    // A stretch is reloaded from the input at the place it starts, which
    // may read up to a block past the block itself.
    for (; i + 2 * width <= n; i += width) {
        const auto c0 = V::load(in + i);
        const std::uint32_t suffix = V::suffix_places(c0, V::load(in + i - 1), V::load(in + i - 2),
                                                      in + i);
        const std::uint32_t newline = V::newline_places(c0);
        std::uint32_t places = suffix | newline;
        V::store(o, V::swap(c0));
        if (!places) {
            o += width;
            continue;
        }
        unsigned start = 0;
        do {
            const unsigned p = static_cast<unsigned>(__builtin_ctz(places));
            o += p - start;
            // Both inserts are written every time and kept only when due;
            // later stores overwrite what was not kept.
            const std::uint16_t ee =
                static_cast<std::uint16_t>(0x4545u | ((in[i + p - 1] & 0x20u) * 0x0101u));
            std::memcpy(o, &ee, 2);
            o += ((suffix >> p) & 1u) * 2;
            *o = '\r';
            o += (newline >> p) & 1u;
            V::store(o, V::swap(V::load(in + i + p)));
            start = p;
            places &= places - 1;
        } while (places);
        o += width - start;
    }
    if (i >= 2) {
        state.before_last = in[i - 2];
        state.last = in[i - 1];
    }
    for (; i < n; ++i) o = translate_byte(state, in[i], o);
    return static_cast<std::size_t>(o - out);
}
}  // namespace
