// The 64-byte translation, written once for the instructions a struct I
// provides: the processor's AVX-512 (x86/translate_avx512.cpp) or an
// emulation of them (the tests, on any processor). It has no loop over
// places: every input byte gets two output slots, filled by table lookups
// and selects in all lanes at once, and one byte compress per half block
// drops the slots a text does not use.
//
// The two slots of lane j are (pre_j, main_j), in that order in the output:
//   main_j  the lane's byte exchanged; CR for a newline (crlf); the first
//           suffix letter where lane j ends an ending before a boundary
//           (ends_j; the lane's own byte then moves to pre_j). Always kept.
//   pre_j   the lane's own byte where ends_j; the second suffix letter
//           where ends_{j-1} (lane j is the boundary); the LF after lane
//           j-1's CR (crlf). Kept only in those three cases, which exclude
//           each other, and then never 0; 0 otherwise.
// So "nd\n" gives the slots (0,n) (d,e) (e,CR) (LF,..): n d e e CR LF, and
// 32 lanes never need more than the 64 bytes of a register.
//
// The generic loop (vector_translate.h) does not fit this: it looks two
// bytes back and writes a block whole, then each place; this kernel looks
// one byte ahead, carries what a lane owes the next one across blocks, and
// has no places to visit.
//
// What I supplies, on vectors of 64 bytes (I::vec):
//   load(p)                     64 bytes from p
//   load_lanes(which, p)        the bytes at p where which has a bit, 0
//                               elsewhere; the others are not read
//   store(p, v), splat(b), zero()
//   min_u8(a, b), sub_u8(a, b)  per byte, unsigned; wrapping
//   and_bits, or_bits, xor_bits (a, b)
//   ternary<table>(a, b, c)     the bitwise function whose truth table is
//                               table (vpternlogd)
//   permute2(a, index, b)       byte k of the 128 of a then b, for each
//                               index byte's low seven bits k (vpermi2b)
//   lookup16(table, index)      the byte shuffle within each 16 bytes
//   keep_lanes(which, v)        v where which has a bit, 0 elsewhere
//   nonzero_bytes(v)            one bit a byte that is not 0
//   compress(keep, v)           the bytes of v where keep has a bit, packed
//                               to the bottom, 0 above (vpcompressb)
//   deposit_bits(from, to)      the low bits of from at the bits of to (pdep)
//   hold(v)                     keeps v in a register (or nothing)
// Include it after the headers it uses and, for the processor, inside the
// instruction set's target region.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"

namespace verlix {
namespace {
// The 128-entry tables, indexed by a byte brought down to 0x7F at most
// (DEL, which every table maps to 0), so bytes 0x80 and above need no mask.
struct avx512_table_bytes {
    // For a lower-case first letter: the bits of the second letters that
    // complete an ending after it (ending_tables' bits).
    alignas(64) unsigned char first[128] = {};
    // For a second letter of an ending, in either case: its one bit.
    alignas(64) unsigned char second[128] = {};
    // 0xFF for an ASCII letter.
    alignas(64) unsigned char letter[128] = {};
    // What to xor a byte with for its main slot: the letter exchange, and
    // with crlf also LF to CR.
    alignas(64) unsigned char exchange[128] = {};
    alignas(64) unsigned char exchange_crlf[128] = {};
    // Interleave (pre, main) of lanes 0-31, and of lanes 32-63.
    alignas(64) unsigned char interleave_low[64] = {};
    alignas(64) unsigned char interleave_high[64] = {};
    // Moves a block's bytes up one lane, lane 0 taking the last lane of the
    // block before.
    alignas(64) unsigned char up_one_lane[64] = {};
    // By the low nibble of an exchange_crlf entry: LF for LF's, else 0 (in
    // each 16-byte lane, as the byte shuffle reads it).
    alignas(64) unsigned char lf_after_cr[64] = {};
    // 0xFF in the main slots of interleaved slots, 0 in the pre slots.
    alignas(64) unsigned char main_slots[64] = {};
    constexpr avx512_table_bytes() {
        for (const auto& e : ending_pairs)
            first[static_cast<unsigned char>(e[0])] |= ending_tables::seconds.bit(e[1]);
        for (int i = 0; i < ending_tables::seconds.count; ++i) {
            const char c = ending_tables::seconds.letters[i];
            const unsigned char bit = ending_tables::seconds.bit(c);
            second[static_cast<unsigned char>(c)] |= bit;
            second[static_cast<unsigned char>(c - 32)] |= bit;
        }
        for (int c = 0; c < 128; ++c)
            letter[c] = is_ascii_letter(static_cast<unsigned char>(c)) ? 0xFF : 0;
        const unsigned char exchanged_letters[] = {'l', 'r', 'L', 'R'};
        for (const unsigned char c : exchanged_letters) exchange[c] = 'l' ^ 'r';
        for (int c = 0; c < 128; ++c) exchange_crlf[c] = exchange[c];
        exchange_crlf[static_cast<unsigned char>('\n')] = '\n' ^ '\r';
        for (int k = 0; k < 64; k += 16) lf_after_cr[k + ('\n' ^ '\r')] = '\n';
        for (std::size_t j = 0; j < 32; ++j) {
            interleave_low[2 * j] = static_cast<unsigned char>(j);           // pre_j
            interleave_low[2 * j + 1] = static_cast<unsigned char>(64 + j);  // main_j
            interleave_high[2 * j] = static_cast<unsigned char>(32 + j);
            interleave_high[2 * j + 1] = static_cast<unsigned char>(96 + j);
            main_slots[2 * j + 1] = 0xFF;
        }
        for (int j = 0; j < 64; ++j) up_one_lane[j] = static_cast<unsigned char>(63 + j);
    }
};
inline constexpr avx512_table_bytes avx512_tables{};
static_assert((('l' ^ 'r') & 15) != ('\n' ^ '\r'),
              "the CR entry must be told from the exchange by its low nibble");
static_assert(vector_slack >= 64, "the output slack must cover a whole vector store");

// The tables in registers, and a block's classification and writing.
template <class I>
struct avx512_lanes {
    using vec = typename I::vec;
    // A classified block: its two halves of slots in order, and which
    // slots are written.
    struct slots {
        vec low, high;
        std::uint64_t keep_low, keep_high;
    };

    vec first_low, first_high, second_low, second_high, letter_low, letter_high;
    vec exchange_low, exchange_high, exchange_crlf_low, exchange_crlf_high;
    vec interleave_low, interleave_high, up_one_lane, lf_after_cr, main_slots;
    avx512_lanes()
        : first_low(I::load(avx512_tables.first)),
          first_high(I::load(avx512_tables.first + 64)),
          second_low(I::load(avx512_tables.second)),
          second_high(I::load(avx512_tables.second + 64)),
          letter_low(I::load(avx512_tables.letter)),
          letter_high(I::load(avx512_tables.letter + 64)),
          exchange_low(I::load(avx512_tables.exchange)),
          exchange_high(I::load(avx512_tables.exchange + 64)),
          exchange_crlf_low(I::load(avx512_tables.exchange_crlf)),
          exchange_crlf_high(I::load(avx512_tables.exchange_crlf + 64)),
          interleave_low(I::load(avx512_tables.interleave_low)),
          interleave_high(I::load(avx512_tables.interleave_high)),
          up_one_lane(I::load(avx512_tables.up_one_lane)),
          lf_after_cr(I::load(avx512_tables.lf_after_cr)),
          main_slots(I::load(avx512_tables.main_slots)) {}

    // Classifies the block at `at`, whose lanes hold bytes of the piece
    // (the byte before each is readable). owed: the block before's bytes
    // owed to the next lane, of which the last is this block's lane 0's (0
    // for the first block: the scalar start wrote what came before it).
    // A partial block has only the lanes in `in_piece` in the piece, and
    // only those in `next_in_piece` have their next byte in it; its loads
    // are masked to stay inside the piece.
    //
    // Everything is in byte masks (0x00/0xFF) and table lookups rather than
    // mask registers: Zen 5 writes those at about one a cycle, and a first
    // version with a dozen such writes a block ran at half the speed. Two
    // remain, the compress masks.
    template <bool crlf, bool partial>
    __attribute__((always_inline)) slots classify(const unsigned char* at, vec& owed,
                                                  std::uint64_t in_piece = ~std::uint64_t{0},
                                                  std::uint64_t next_in_piece = ~std::uint64_t{
                                                      0}) const {
        const vec to_7f = I::splat(0x7F), case_bit = I::splat(0x20);
        vec before, c, after;
        if constexpr (partial) {
            c = I::load_lanes(in_piece, at);
            before = I::load_lanes(in_piece, at - 1);
            after = I::load_lanes(next_in_piece, at + 1);
        } else {
            before = I::load(at - 1);
            c = I::load(at);
            after = I::load(at + 1);
        }
        // Kept in a register: the compiler would otherwise load the block
        // again for each use, and loads across cache lines cost a cycle each.
        I::hold(c);
        const vec before7 = I::min_u8(before, to_7f), c7 = I::min_u8(c, to_7f),
                  after7 = I::min_u8(after, to_7f);
        // The byte before in lower case if it has c's case, otherwise no
        // lower-case letter: so mixed case never matches.
        const vec folded = I::template ternary<0xD2>(before7, c7, case_bit);  // a ^ (~b & c)
        const vec first = I::permute2(first_low, folded, first_high);
        const vec second = I::permute2(second_low, c7, second_high);
        const vec next_letter = I::permute2(letter_low, after7, letter_high);
        // Not 0 where lane j ends an ending and no letter follows; then
        // 0xFF there, 0 elsewhere.
        const vec ending = I::template ternary<0x40>(first, second, next_letter);  // a & b & ~c
        vec ends = I::sub_u8(I::zero(), I::min_u8(ending, I::splat(1)));
        if constexpr (partial) ends = I::keep_lanes(next_in_piece, ends);  // the next piece decides
        const vec exchange_bits = crlf ? I::permute2(exchange_crlf_low, c7, exchange_crlf_high)
                                       : I::permute2(exchange_low, c7, exchange_high);
        const vec exchanged = I::xor_bits(c, exchange_bits);                       // and LF as CR
        const vec suffix = I::template ternary<0xEA>(c, case_bit, I::splat('E'));  // (a & b) | c
        // What each lane owes the next lane's pre slot: the second suffix
        // letter after an ending, the LF after a CR, or 0.
        vec owes = I::and_bits(ends, suffix);
        if constexpr (crlf) owes = I::or_bits(owes, I::lookup16(lf_after_cr, exchange_bits));
        const vec owed_here = I::permute2(owed, up_one_lane, owes);
        owed = owes;
        const vec pre = I::template ternary<0xCA>(ends, exchanged, owed_here);  // a ? b : c
        const vec main = I::template ternary<0xCA>(ends, suffix, exchanged);
        slots s;
        s.low = I::permute2(pre, interleave_low, main);
        s.high = I::permute2(pre, interleave_high, main);
        // A pre slot is kept where it is not 0; a main slot always (in the
        // lanes of the piece).
        if constexpr (partial) {
            const std::uint64_t kept_pre = I::nonzero_bytes(pre);
            constexpr std::uint64_t even = 0x5555555555555555u, odd = 0xAAAAAAAAAAAAAAAAu;
            s.keep_low = I::deposit_bits(kept_pre, even) | I::deposit_bits(in_piece, odd);
            s.keep_high =
                I::deposit_bits(kept_pre >> 32, even) | I::deposit_bits(in_piece >> 32, odd);
        } else {
            s.keep_low = I::nonzero_bytes(I::or_bits(s.low, main_slots));
            s.keep_high = I::nonzero_bytes(I::or_bits(s.high, main_slots));
        }
        return s;
    }

    // Writes a classified block at o, whole vectors that may reach up to 64
    // bytes past what counts; returns the end of what counts.
    static __attribute__((always_inline)) unsigned char* write(const slots& s, unsigned char* o) {
        I::store(o, I::compress(s.keep_low, s.low));
        o += __builtin_popcountll(s.keep_low);
        I::store(o, I::compress(s.keep_high, s.high));
        return o + __builtin_popcountll(s.keep_high);
    }
};

// The lanes below m, of a block.
constexpr std::uint64_t lanes_below(unsigned m) {
    return m >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
}

// Writes the last block, of m lanes from the lanes in `from` on. A CR in
// its very last lane owes its LF to the lane after the block.
template <class I, bool crlf>
__attribute__((always_inline)) inline unsigned char* translate_last(const avx512_lanes<I>& lanes,
                                                                    const unsigned char* at,
                                                                    unsigned m, std::uint64_t from,
                                                                    typename I::vec& owed,
                                                                    unsigned char* o) {
    const std::uint64_t upto = lanes_below(m);
    o = lanes.write(lanes.template classify<crlf, true>(at, owed, from & upto, from & (upto >> 1)),
                    o);
    if (crlf && m == 64 && at[63] == '\n') *o++ = '\n';
    return o;
}

// Translates from at to end (at - 1 is readable and already written) into
// o, and returns the end of what it wrote. A function of its own, so that
// nothing of its caller's stays in registers over the loop.
template <class I, bool crlf>
__attribute__((noinline)) unsigned char* translate_blocks(const unsigned char* at,
                                                          const unsigned char* end,
                                                          unsigned char* o) {
    using slots = typename avx512_lanes<I>::slots;
    const avx512_lanes<I> lanes;  // constants kept in registers across the loop
    typename I::vec owed = I::zero();
    // The blocks are aligned, so that each reads one cache line for its own
    // bytes: the first takes the lanes of the piece from `at` on.
    const auto skip = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(at) & 63);
    if (skip != 0) {
        at -= skip;
        const std::uint64_t from = ~std::uint64_t{0} << skip;
        if (end - at <= 64)
            return translate_last<I, crlf>(lanes, at, static_cast<unsigned>(end - at), from, owed,
                                           o);
        o = lanes.write(lanes.template classify<crlf, true>(at, owed, from, from), o);
        at += 64;
    }
    // A full block reads one byte past itself. Each block is classified a
    // turn before it is written, so that its long chain (loads, lookups,
    // masks, compress) overlaps the next block's rather than waiting.
    if (end - at > 128) {
        slots ready = lanes.template classify<crlf, false>(at, owed);
        at += 64;
        for (; end - at > 128; at += 128) {
            const slots next = lanes.template classify<crlf, false>(at, owed);
            o = lanes.write(ready, o);
            ready = lanes.template classify<crlf, false>(at + 64, owed);
            o = lanes.write(next, o);
        }
        o = lanes.write(ready, o);
    }
    if (end - at > 64) {
        o = lanes.write(lanes.template classify<crlf, false>(at, owed), o);
        at += 64;
    }
    return translate_last<I, crlf>(lanes, at, static_cast<unsigned>(end - at), ~std::uint64_t{0},
                                   owed, o);
}

template <class I, bool crlf>
std::size_t translate_piece(verlix_state& state, const unsigned char* in, std::size_t n,
                            unsigned char* out) {
    unsigned char* o = out;
    if (n < 2) {
        for (std::size_t i = 0; i < n; ++i) o = translate_byte<crlf>(state, in[i], o);
        return static_cast<std::size_t>(o - out);
    }
    // The first byte with the state; then the suffix due before the second
    // byte, which the lanes (from the second byte on) would owe to a lane
    // before theirs.
    o = translate_byte<crlf>(state, in[0], o);
    if (!is_ascii_letter(in[1])) write_suffix(state, o);
    o = translate_blocks<I, crlf>(in + 1, in + n, o);
    state.before_last = in[n - 2];
    state.last = in[n - 1];
    return static_cast<std::size_t>(o - out);
}

// A kernel's entry: the translation with newlines written as CR LF, or kept.
template <class I>
std::size_t translate_avx512_with(verlix_state& state, const unsigned char* in, std::size_t n,
                                  unsigned char* out, bool crlf) {
    return crlf ? translate_piece<I, true>(state, in, n, out)
                : translate_piece<I, false>(state, in, n, out);
}
}  // namespace
}  // namespace verlix
