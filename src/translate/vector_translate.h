// The vector translation, written once for any vector width V provides.
//
// Most bytes come out as they went in, bar the letter exchange. For each
// block of V::width bytes, V classifies the lanes at once: it writes the
// exchanged block and a kind byte per lane (insert_kinds.h) to scratch,
// and returns a mask of the places where something goes in before the
// lane's byte (a suffix before a boundary, a CR before a newline), one bit
// a lane. The block is then written out whole, and at each place the
// insert is written and the rest of the block copied past it.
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
// Translates `blocks` whole blocks from at (which the two bytes before
// it belong to) into o, and returns the end of what it wrote. A function
// of its own, so that nothing of its caller's stays in registers over the
// loop.
template <class V, bool crlf>
__attribute__((noinline)) unsigned char* translate_blocks(const unsigned char* at,
                                                          std::size_t blocks, unsigned char* o) {
    constexpr std::size_t width = V::width;
    // The rest of a block is copied as one whole vector from its place, so
    // a store may reach up to a vector past the end of what is written.
    static_assert(width <= vector_slack, "the output slack must cover a whole vector store");
    static_assert(width <= 64, "a block's places must fit one mask");
    const V lanes;  // constants kept in registers across the loop
    // A classified block waiting for its places to be handled: the
    // exchanged block, and past it what a copy from its last place reads
    // beyond it (never kept: the next block overwrites it); and the kind of
    // each lane, and 0 past them for a missing place.
    struct classified {
        alignas(64) unsigned char exchanged[2 * width];
        alignas(64) unsigned char kinds[2 * width];
    };
    // Where V::classify_ahead, blocks are classified two ahead of the one
    // whose places are handled: a place's handling needs the block's mask,
    // known only late, and in the meantime the processor gets on with the
    // next blocks. Four slots hold the two waiting and the two in hand.
    // Otherwise each block is written as soon as it is classified, from
    // the one slot.
    classified slots[V::classify_ahead ? 4 : 1] = {};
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
    auto classify = [&](const unsigned char* block, classified& c) VERLIX_INLINE {
        return static_cast<mask>(lanes.template classify<crlf>(block, c.exchanged, c.kinds));
    };
    auto write = [&](const classified& c, mask left) VERLIX_INLINE {
        lanes.store(o, lanes.load(c.exchanged));
        // At a place the insert goes in, and the rest of the block, from the
        // scratch copy, moves past it. (Read back from the output instead,
        // the copy would wait on the stores just made.)
        auto handle = [&](std::size_t p) VERLIX_INLINE {
            const unsigned char kind = c.kinds[p];
            std::memcpy(o + p, &inserts[kind], 4);
            o += lengths[kind];
            lanes.store(o + p, lanes.load(c.exchanged + p));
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
    if constexpr (V::classify_ahead) {
        if (blocks >= 2) {
            mask places0 = classify(at, slots[0]);
            mask places1 = classify(at + width, slots[1]);
            at += 2 * width;
            blocks -= 2;
            // Four blocks, each slot in its fixed place: the two waiting
            // are written as the next two are classified, and so on.
            auto four = [&](const unsigned char* from) VERLIX_INLINE {
                const mask places2 = classify(from, slots[2]);
                write(slots[0], places0);
                const mask places3 = classify(from + width, slots[3]);
                write(slots[1], places1);
                places0 = classify(from + 2 * width, slots[0]);
                write(slots[2], places2);
                places1 = classify(from + 3 * width, slots[1]);
                write(slots[3], places3);
            };
            // Eight blocks a turn, to share the loop's own work.
            for (; blocks >= 8; blocks -= 8, at += 8 * width) {
                four(at);
                four(at + 4 * width);
            }
            write(slots[0], places0);
            write(slots[1], places1);
        }
    } else {
        // Four blocks a turn, to share the loop's own work.
        for (; blocks >= 4; blocks -= 4, at += 4 * width) {
            write(slots[0], classify(at, slots[0]));
            write(slots[0], classify(at + width, slots[0]));
            write(slots[0], classify(at + 2 * width, slots[0]));
            write(slots[0], classify(at + 3 * width, slots[0]));
        }
    }
    for (; blocks != 0; --blocks, at += width) write(slots[0], classify(at, slots[0]));
    return o;
}

template <class V, bool crlf>
std::size_t translate_vectors(verlix_state& state, const unsigned char* in,
                              std::size_t n, unsigned char* out) {
    unsigned char* o = out;
    std::size_t i = 0;
    // Each block looks back two bytes; the first two bytes of a piece look
    // back into the state instead.
    for (; i < n && i < 2; ++i) o = translate_byte<crlf>(state, in[i], o);
    if (i < n) {
        const std::size_t blocks = (n - i) / V::width;
        o = translate_blocks<V, crlf>(in + i, blocks, o);
        i += blocks * V::width;
    }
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
