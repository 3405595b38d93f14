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

#include "kernels.h"
#include "translate_step.h"

namespace verlix {
namespace {
template <class V, bool crlf>
std::size_t translate_vectors(verlix_state& state, const unsigned char* in,
                              std::size_t n, unsigned char* out) {
    constexpr std::size_t width = V::width;
    // A store may reach one vector past the end of what has been written.
    static_assert(width <= vector_slack, "the output slack must cover a whole vector store");
    const V lanes;  // constants kept in registers across the loop
    unsigned char* o = out;
    std::size_t i = 0;
    // Each block looks back two bytes; the first two bytes of a piece look
    // back into the state instead.
    for (; i < n && i < 2; ++i) o = translate_byte<crlf>(state, in[i], o);
    // A stretch is reloaded from the input where it starts, which may read
    // up to a block past the block itself.
    for (; i + 2 * width <= n; i += width) {
        const unsigned char* at = in + i;
        const auto c0 = lanes.load(at);
        const auto c1 = lanes.load(at - 1);
        const std::uint64_t suffix = lanes.suffix_places(c0, c1, lanes.load(at - 2), at);
        const std::uint64_t newline = crlf ? lanes.newline_places(c0) : 0;
        const std::uint64_t lower = lanes.lower_case_places(c1);
        // Where the next block starts is known before any place is handled,
        // so blocks do not wait on one another.
        unsigned char* const base = o;
        o += width + 2 * static_cast<std::size_t>(__builtin_popcountll(suffix)) +
             static_cast<std::size_t>(__builtin_popcountll(newline));
        lanes.store(base, lanes.swap(c0));
        // Most blocks have at most two places, and those two are handled
        // without a branch: a missing place reads as one at the end of the
        // block, whose writes the next block overwrites. Each insert is
        // written every time and kept only when due; later stores overwrite
        // what was not kept.
        unsigned inserted = 0;
        auto handle = [&](unsigned p) {
            unsigned char* to = base + p + inserted;
            // "EE" or "ee", as the letter before the boundary has the case.
            static constexpr unsigned char suffixes[2][2] = {{'E', 'E'}, {'e', 'e'}};
            std::memcpy(to, suffixes[(lower >> p) & 1u], 2);
            const unsigned add_suffix = static_cast<unsigned>((suffix >> p) & 1u) * 2;
            to += add_suffix;
            *to = '\r';
            const unsigned add_cr = static_cast<unsigned>((newline >> p) & 1u);
            to += add_cr;
            inserted += add_suffix + add_cr;
            // Reloaded from the input, not from the block just stored: a
            // load that straddles a recent store waits for it to complete.
            lanes.store(to, lanes.swap(lanes.load(at + p)));
        };
        constexpr std::uint64_t end_of_block = std::uint64_t{1} << width;
        std::uint64_t left = suffix | newline;
        handle(static_cast<unsigned>(__builtin_ctzll(left | end_of_block)));
        left &= left - 1;
        handle(static_cast<unsigned>(__builtin_ctzll(left | end_of_block)));
        left &= left - 1;
        while (left) {
            handle(static_cast<unsigned>(__builtin_ctzll(left)));
            left &= left - 1;
        }
    }
    if (i >= 2) {
        state.before_last = in[i - 2];
        state.last = in[i - 1];
    }
    for (; i < n; ++i) o = translate_byte<crlf>(state, in[i], o);
    return static_cast<std::size_t>(o - out);
}
}  // namespace
}  // namespace verlix
