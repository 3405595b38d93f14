// The 64-byte version, for processors with AVX-512 BW, VBMI and VBMI2. It
// has no loop over places: every input byte gets two output slots, filled
// by table lookups and selects in all lanes at once, and one byte compress
// per half block drops the slots a text does not use.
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
// The same source is built a second time on an emulation of these
// instructions (tests/avx512_emulated.cpp, with VERLIX_AVX512_EMULATED),
// so that its logic is tested on any processor. The three instructions
// the emulation lacks are called through small functions (compress_bytes,
// load_bytes, deposit_bits): defined below for the processor, and by the
// emulated build on stand-ins.
#include <cstddef>
#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"

#ifndef VERLIX_AVX512_EMULATED
#include <immintrin.h>

// Only the code below is built for AVX-512 (with the bit instructions every
// such processor has); the helpers included above stay plain.
#if defined(__clang__)
#pragma clang attribute push(                                                           \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
#endif

#define VERLIX_AVX512_ENTRY translate_avx512

namespace verlix {
namespace {
// The bytes of a where keep has a bit, packed to the bottom, zeros above.
// It merges into a register just zeroed rather than using the zero-masking
// form: vpcompressb waits for the old value of its destination even when
// zero-masking (on Zen 5 at least), and the compiler gives every block the
// same destination, which would chain all the compresses of a piece one
// after another. The zeroing idiom breaks that chain.
__attribute__((always_inline)) inline __m512i compress_bytes(std::uint64_t keep, __m512i a) {
    __m512i into = _mm512_setzero_si512();
    __asm__("vpcompressb %1, %0%{%2%}" : "+v"(into) : "v"(a), "Yk"(keep));
    return into;
}
// The bytes at p where lanes has a bit, zeros elsewhere; the others are
// not read, so this may run up to an unreadable page.
__attribute__((always_inline)) inline __m512i load_bytes(std::uint64_t lanes, const void* p) {
    return _mm512_maskz_loadu_epi8(lanes, p);
}
// The low bits of from, placed at the bits of to, in order.
__attribute__((always_inline)) inline std::uint64_t deposit_bits(std::uint64_t from,
                                                                 std::uint64_t to) {
    return _pdep_u64(from, to);
}
// Keeps r in a register: the compiler would otherwise load the block again
// for each use, and loads across cache lines cost a cycle each.
#define VERLIX_AVX512_HOLD(r) __asm__("" : "+v"(r))
}  // namespace
}  // namespace verlix
#endif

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
        }
        for (int j = 0; j < 64; ++j) up_one_lane[j] = static_cast<unsigned char>(63 + j);
    }
};
inline constexpr avx512_table_bytes avx512_tables{};
static_assert((('l' ^ 'r') & 15) != ('\n' ^ '\r'),
              "the CR entry must be told from the exchange by its low nibble");

// A classified block: its two halves of slots in order, and which slots
// are written.
struct slots {
    __m512i low, high;
    std::uint64_t keep_low, keep_high;
};

struct avx512 {
    __m512i first_low, first_high, second_low, second_high, letter_low, letter_high;
    __m512i exchange_low, exchange_high, exchange_crlf_low, exchange_crlf_high;
    __m512i interleave_low, interleave_high, up_one_lane, lf_after_cr, main_slots;
    static __m512i load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    avx512()
        : first_low(load(avx512_tables.first)),
          first_high(load(avx512_tables.first + 64)),
          second_low(load(avx512_tables.second)),
          second_high(load(avx512_tables.second + 64)),
          letter_low(load(avx512_tables.letter)),
          letter_high(load(avx512_tables.letter + 64)),
          exchange_low(load(avx512_tables.exchange)),
          exchange_high(load(avx512_tables.exchange + 64)),
          exchange_crlf_low(load(avx512_tables.exchange_crlf)),
          exchange_crlf_high(load(avx512_tables.exchange_crlf + 64)),
          interleave_low(load(avx512_tables.interleave_low)),
          interleave_high(load(avx512_tables.interleave_high)),
          up_one_lane(load(avx512_tables.up_one_lane)),
          lf_after_cr(load(avx512_tables.lf_after_cr)),
          main_slots(_mm512_set1_epi16(static_cast<short>(0xFF00))) {}

    // Classifies the block at `at`, whose lanes hold bytes of the piece
    // (the byte before each is readable). owed: the block before's bytes
    // owed to the next lane, of which the last is this block's lane 0's (0
    // for the first block: the scalar start wrote what came before it).
    // A partial block has only the lanes in `lanes` in the piece, and only
    // those in `follow` have their next byte in it; its loads are masked to
    // stay inside the piece.
    //
    // Everything is in byte masks (0x00/0xFF) and table lookups rather than
    // mask registers: Zen 5 writes those at about one a cycle, and a first
    // version with a dozen such writes a block ran at half the speed. Two
    // remain, the compress masks.
    template <bool crlf, bool partial>
    __attribute__((always_inline)) slots classify(const unsigned char* at, __m512i& owed,
                                                  std::uint64_t lanes = ~std::uint64_t{0},
                                                  std::uint64_t follow = ~std::uint64_t{0}) const {
        const __m512i to_7f = _mm512_set1_epi8(0x7F), case_bit = _mm512_set1_epi8(0x20);
        __m512i before, c, after;
        if constexpr (partial) {
            c = load_bytes(lanes, at);
            before = load_bytes(lanes, at - 1);
            after = load_bytes(follow, at + 1);
        } else {
            before = _mm512_loadu_si512(at - 1);
            c = _mm512_loadu_si512(at);
            after = _mm512_loadu_si512(at + 1);
        }
        VERLIX_AVX512_HOLD(c);
        const __m512i before7 = _mm512_min_epu8(before, to_7f), c7 = _mm512_min_epu8(c, to_7f),
                      after7 = _mm512_min_epu8(after, to_7f);
        // The byte before in lower case if it has c's case, otherwise no
        // lower-case letter: so mixed case never matches.
        const __m512i folded =
            _mm512_ternarylogic_epi32(before7, c7, case_bit, 0xD2);  // a ^ (~b & c)
        const __m512i first = _mm512_permutex2var_epi8(first_low, folded, first_high);
        const __m512i second = _mm512_permutex2var_epi8(second_low, c7, second_high);
        const __m512i next_letter = _mm512_permutex2var_epi8(letter_low, after7, letter_high);
        // Not 0 where lane j ends an ending and no letter follows; then
        // 0xFF there, 0 elsewhere.
        const __m512i ending =
            _mm512_ternarylogic_epi32(first, second, next_letter, 0x40);  // a & b & ~c
        __m512i ends =
            _mm512_sub_epi8(_mm512_setzero_si512(), _mm512_min_epu8(ending, _mm512_set1_epi8(1)));
        if constexpr (partial)
            ends = _mm512_maskz_mov_epi8(follow, ends);  // the next piece decides
        const __m512i exchange_bits =
            crlf ? _mm512_permutex2var_epi8(exchange_crlf_low, c7, exchange_crlf_high)
                 : _mm512_permutex2var_epi8(exchange_low, c7, exchange_high);
        const __m512i exchanged = _mm512_xor_si512(c, exchange_bits);  // and LF as CR
        const __m512i suffix =
            _mm512_ternarylogic_epi32(c, case_bit, _mm512_set1_epi8('E'), 0xEA);  // (a & b) | c
        // What each lane owes the next lane's pre slot: the second suffix
        // letter after an ending, the LF after a CR, or 0.
        __m512i owes = _mm512_and_si512(ends, suffix);
        if constexpr (crlf)
            owes = _mm512_or_si512(owes, _mm512_shuffle_epi8(lf_after_cr, exchange_bits));
        const __m512i owed_here = _mm512_permutex2var_epi8(owed, up_one_lane, owes);
        owed = owes;
        const __m512i pre =
            _mm512_ternarylogic_epi32(ends, exchanged, owed_here, 0xCA);  // a ? b : c
        const __m512i main = _mm512_ternarylogic_epi32(ends, suffix, exchanged, 0xCA);
        slots s;
        s.low = _mm512_permutex2var_epi8(pre, interleave_low, main);
        s.high = _mm512_permutex2var_epi8(pre, interleave_high, main);
        // A pre slot is kept where it is not 0; a main slot always (in the
        // lanes of the piece).
        if constexpr (partial) {
            const std::uint64_t kept_pre = _mm512_test_epi8_mask(pre, pre);
            constexpr std::uint64_t even = 0x5555555555555555u, odd = 0xAAAAAAAAAAAAAAAAu;
            s.keep_low = deposit_bits(kept_pre, even) | deposit_bits(lanes, odd);
            s.keep_high = deposit_bits(kept_pre >> 32, even) | deposit_bits(lanes >> 32, odd);
        } else {
            const __m512i low = _mm512_or_si512(s.low, main_slots),
                          high = _mm512_or_si512(s.high, main_slots);
            s.keep_low = _mm512_test_epi8_mask(low, low);
            s.keep_high = _mm512_test_epi8_mask(high, high);
        }
        return s;
    }

    // Writes a classified block at o, whole vectors that may reach up to 64
    // bytes past what counts; returns the end of what counts.
    static __attribute__((always_inline)) unsigned char* write(const slots& s, unsigned char* o) {
        _mm512_storeu_si512(o, compress_bytes(s.keep_low, s.low));
        o += __builtin_popcountll(s.keep_low);
        _mm512_storeu_si512(o, compress_bytes(s.keep_high, s.high));
        return o + __builtin_popcountll(s.keep_high);
    }
};
static_assert(vector_slack >= 64, "the output slack must cover a whole vector store");

// The lanes below m, of a block.
constexpr std::uint64_t lanes_below(unsigned m) {
    return m >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
}

// Writes the last block, of m lanes from `from` on. A CR in its very last
// lane owes its LF to the lane after the block.
template <bool crlf>
__attribute__((always_inline)) inline unsigned char* translate_last(const avx512& lanes,
                                                                    const unsigned char* at,
                                                                    unsigned m, std::uint64_t from,
                                                                    __m512i& owed,
                                                                    unsigned char* o) {
    const std::uint64_t upto = lanes_below(m);
    o = avx512::write(lanes.classify<crlf, true>(at, owed, from & upto, from & (upto >> 1)), o);
    if (crlf && m == 64 && at[63] == '\n') *o++ = '\n';
    return o;
}

// Translates from at to end (at - 1 is readable and already written) into
// o, and returns the end of what it wrote. A function of its own, so that
// nothing of its caller's stays in registers over the loop.
template <bool crlf>
__attribute__((noinline)) unsigned char* translate_blocks(const unsigned char* at,
                                                          const unsigned char* end,
                                                          unsigned char* o) {
    const avx512 lanes;  // constants kept in registers across the loop
    __m512i owed = _mm512_setzero_si512();
    // The blocks are aligned, so that each reads one cache line for its own
    // bytes: the first takes the lanes of the piece from `at` on.
    const auto skip = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(at) & 63);
    if (skip != 0) {
        at -= skip;
        const std::uint64_t from = ~std::uint64_t{0} << skip;
        if (end - at <= 64)
            return translate_last<crlf>(lanes, at, static_cast<unsigned>(end - at), from, owed, o);
        o = avx512::write(lanes.classify<crlf, true>(at, owed, from, from), o);
        at += 64;
    }
    // A full block reads one byte past itself. Each block is classified a
    // turn before it is written, so that its long chain (loads, lookups,
    // masks, compress) overlaps the next block's rather than waiting.
    if (end - at > 128) {
        slots ready = lanes.classify<crlf, false>(at, owed);
        at += 64;
        for (; end - at > 128; at += 128) {
            const slots next = lanes.classify<crlf, false>(at, owed);
            o = avx512::write(ready, o);
            ready = lanes.classify<crlf, false>(at + 64, owed);
            o = avx512::write(next, o);
        }
        o = avx512::write(ready, o);
    }
    if (end - at > 64) {
        o = avx512::write(lanes.classify<crlf, false>(at, owed), o);
        at += 64;
    }
    return translate_last<crlf>(lanes, at, static_cast<unsigned>(end - at), ~std::uint64_t{0}, owed,
                                o);
}

template <bool crlf>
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
    if (!is_ascii_letter(in[1])) {
        if (const char e = ending_suffix(state.before_last, state.last)) {
            *o++ = static_cast<unsigned char>(e);
            *o++ = static_cast<unsigned char>(e);
        }
    }
    o = translate_blocks<crlf>(in + 1, in + n, o);
    state.before_last = in[n - 2];
    state.last = in[n - 1];
    return static_cast<std::size_t>(o - out);
}
}  // namespace

std::size_t VERLIX_AVX512_ENTRY(verlix_state& state, const unsigned char* in, std::size_t n,
                                unsigned char* out, bool crlf) {
    return crlf ? translate_piece<true>(state, in, n, out)
                : translate_piece<false>(state, in, n, out);
}
}  // namespace verlix

#ifndef VERLIX_AVX512_EMULATED
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
