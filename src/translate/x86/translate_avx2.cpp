// The 32-byte version, for processors with AVX2: every pair of letters is
// checked against the endings in all lanes at once (classify_by_tables.h),
// with byte shuffles as the table lookups.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"

// Only the code below is built for AVX2 (with the bit instructions every
// AVX2 processor has); the helpers included above stay
// plain, so no AVX2 instruction can leak into code shared with other paths.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,tune=znver3")
#endif

#include "classify_by_tables.h"
#include "vector_translate.h"

namespace verlix {
namespace {
// The instructions the classification (classify_by_tables.h) takes here.
struct avx2 {
    static constexpr std::size_t width = 32;
    // Classifying blocks ahead of the one being written keeps the vector
    // unit busy while a block's places wait for its mask: a third faster.
    static constexpr bool classify_ahead = true;
    using vec = __m256i;
    using reg = __m256i;
    static vec load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(unsigned char* p, vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static reg load_reg(const unsigned char* p) { return load(p); }
    static void store_reg(unsigned char* p, reg v) { store(p, v); }
    static reg splat(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static reg zero() { return _mm256_setzero_si256(); }
    static reg equal(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
    // Left to itself, the compiler short of registers reads the byte before
    // each lane again for each use, and loads are what the loop has most
    // of (8% faster, and fewer instructions).
    static void hold(reg& r) { __asm__("" : "+x"(r)); }
    static reg table(const unsigned char (&t)[16]) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        return _mm256_broadcastsi128_si256(half);
    }
    // Saturates x - from into an index that reads entry x - from of a
    // 16-entry shuffle table when that is 0-15, and 0 otherwise (below
    // from: entry 0; from + 16 and above: the top bit, which reads zero).
    static reg index_from(reg x, int from) {
        return _mm256_adds_epu8(_mm256_subs_epu8(x, splat(from)), splat(0x70));
    }
    reg second_low, second_high, first_low, first_high, exchange;
    avx2()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          first_low(table(ending_tables::first.low)),
          first_high(table(ending_tables::first.high)),
          exchange(table(ending_tables::exchange.from_k)) {
        // Hidden from the optimiser, so that the tables stay in registers:
        // clang would otherwise load each again from its constants in every
        // block (0.1 instructions a byte).
        __asm__("" : "+x"(second_low), "+x"(second_high), "+x"(first_low), "+x"(first_high),
                "+x"(exchange));
    }
    reg exchange_bits(reg folded) const {
        return _mm256_shuffle_epi8(exchange, index_from(folded, 'k'));
    }
    // A letter folds into 'a'-'z': moved to the bottom of the signed
    // range, that is the values below -128 + 26.
    static reg letters(reg folded) {
        return _mm256_cmpgt_epi8(splat(-128 + 26), _mm256_add_epi8(folded, splat(0x80 - 'a')));
    }
    // The shuffle reads only the low nibble and the top bit, which gives 0.
    reg second_letter(reg c) const {
        return _mm256_and_si256(
            _mm256_shuffle_epi8(second_low, c),
            _mm256_shuffle_epi8(second_high,
                                _mm256_and_si256(_mm256_srli_epi16(c, 4), splat(0x0F))));
    }
    // x in 0x60-0x6F reads the low table, 0x70-0x7F the high one. For the
    // high table a signed subtraction is enough: it leaves only 0x70-0x7F
    // non-negative, and a shuffle reads zero for a negative index.
    reg first_letters(reg x) const {
        return _mm256_or_si256(_mm256_shuffle_epi8(first_low, index_from(x, 0x60)),
                               _mm256_shuffle_epi8(first_high, _mm256_subs_epi8(x, splat(0x70))));
    }
    // The sign instruction keeps c (or its negative: the top bit is a
    // second letter's too) where e is not 0, in one instruction.
    static reg suffix_letter(reg c, reg e) { return _mm256_sign_epi8(c, e); }
    static reg average(reg a, reg b) { return _mm256_avg_epu8(a, b); }
    // Every kind but 0 is at least 0x21: adding 0x7F sets the top bit.
    static std::uint32_t places(const reg (&kinds)[1]) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_adds_epu8(kinds[0], splat(0x7F))));
    }
};
}  // namespace

std::size_t translate_avx2(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return translate_with<classify_by_tables<avx2>>(state, in, n, out, crlf);
}
}  // namespace verlix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
