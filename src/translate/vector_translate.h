// The vector translation, written once for any vector width V provides.
//
// Most bytes come out as they went in, bar the letter exchange. For each
// block of V::width bytes, V classifies the lanes at once: it writes the
// exchanged block to the output and to a scratch copy, a kind byte per
// lane (insert_kinds.h), and returns a mask of the places where something
// goes in before the lane's byte (a suffix before a boundary, a CR before
// a newline), one bit a lane. At each place the insert is written and the
// rest of the block copied past it.
// Include this only after the headers it uses and, for a wider
// instruction set, inside that set's target region.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "insert_kinds.h"
#include "kernels.h"
#include "translate_step.h"

// The loop's parts are written as lambdas but must be one function: called,
// they would reload the constants and the output pointer every block.
#define VERLIX_INLINE __attribute__((always_inline))

namespace verlix {
namespace {
template <class V, bool crlf>
std::size_t translate_vectors(verlix_state& state, const unsigned char* in,
                              std::size_t n, unsigned char* out) {
    constexpr std::size_t width = V::width;
    // The rest of a block is copied as one whole vector from its place, so
    // a store may reach up to a vector past the end of what is written.
    static_assert(width <= vector_slack, "the output slack must cover a whole vector store");
    static_assert(width <= 64, "a block's places must fit one mask");
    const V lanes;  // constants kept in registers across the loop
    // The kind of each lane, and 0 past them for a missing place.
    alignas(64) unsigned char kinds[2 * width] = {};
    // The exchanged block, and past it what a copy from its last place
    // reads beyond it (never kept: the next block overwrites it).
    alignas(64) unsigned char exchanged[2 * width] = {};
    unsigned char* o = out;
    std::size_t i = 0;
    // Each block looks back two bytes; the first two bytes of a piece look
    // back into the state instead.
    for (; i < n && i < 2; ++i) o = translate_byte<crlf>(state, in[i], o);
    // The tables' address, hidden from the optimiser so that it stays in a
    // register across the loop rather than being worked out again in every
    // block that has places.
    const insert_kinds::insert_table* table = &insert_kinds::table;
    __asm__("" : "+r"(table));
    const insert_kinds::insert* const inserts = table->kinds;
    const std::size_t* const lengths = table->lengths;
    // The lane of the first place in a mask; with none, the end of the
    // block, where the kind is 0 (nothing inserted) and what is copied the
    // next block overwrites. The mask is exactly as wide as its bits where
    // that is 32 or 64, so that a count of trailing zeros, one instruction,
    // gives the end for no place by itself.
    using mask = std::conditional_t<width <= 32, std::uint32_t, std::uint64_t>;
    auto place_or_end = [](mask left) VERLIX_INLINE {
        if constexpr (width != 32 && width != 64) left |= mask{1} << width;
        auto zeros = static_cast<std::size_t>(std::countr_zero(left));
        // Hidden from the optimiser, which would otherwise branch to a copy
        // of the handling for the end of the block, and mispredict.
        __asm__("" : "+r"(zeros));
        return zeros;
    };
    auto block = [&](const unsigned char* at) VERLIX_INLINE {
        mask left = static_cast<mask>(lanes.template classify<crlf>(at, o, exchanged, kinds));
        // At a place the insert goes in, and the rest of the block, from the
        // scratch copy, moves past it. (Read back from the output instead,
        // the copy would wait on the stores just made.)
        auto handle = [&](std::size_t p) VERLIX_INLINE {
            const unsigned char kind = kinds[p];
            std::memcpy(o + p, &inserts[kind], 4);
            o += lengths[kind];
            lanes.store(o + p, lanes.load(exchanged + p));
        };
        // Most blocks of prose have one or two places, and two are handled
        // without a branch, whose outcome would change from block to block.
        handle(place_or_end(left));
        left &= left - 1;
        handle(place_or_end(left));
        left &= left - 1;
        for (; left; left &= left - 1)
            handle(static_cast<std::size_t>(std::countr_zero(left)));
        o += width;
    };
    // Four blocks a turn, to share the loop's own work.
    const unsigned char* at = in + i;
    const std::size_t blocks = i < n ? (n - i) / width : 0;
    for (std::size_t turns = blocks / 4; turns != 0; --turns, at += 4 * width) {
        block(at);
        block(at + width);
        block(at + 2 * width);
        block(at + 3 * width);
    }
    for (std::size_t rest = blocks % 4; rest != 0; --rest, at += width) block(at);
    i = static_cast<std::size_t>(at - in);
    if (i >= 2) {
        state.before_last = in[i - 2];
        state.last = in[i - 1];
    }
    for (; i < n; ++i) o = translate_byte<crlf>(state, in[i], o);
    return static_cast<std::size_t>(o - out);
}

// A kernel's entry: the loop with newlines written as CR LF, or kept.
template <class V>
std::size_t translate_with(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return crlf ? translate_vectors<V, true>(state, in, n, out)
                : translate_vectors<V, false>(state, in, n, out);
}
}  // namespace
}  // namespace verlix
