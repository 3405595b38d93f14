// The 32-byte version, for processors with AVX2: every pair of letters is
// checked against the endings in all lanes at once with byte shuffles.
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
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif

#include "vector_translate.h"

namespace verlix {
namespace {
struct avx2 {
    static constexpr std::size_t width = 32;
    using vec = __m256i;
    static vec load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void store(unsigned char* p, vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static vec splat(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static vec table(const unsigned char (&t)[16]) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        return _mm256_broadcastsi128_si256(half);
    }
    vec second_low, second_high, first_low, first_high;
    avx2()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          first_low(table(ending_tables::first.low)),
          first_high(table(ending_tables::first.high)) {}
    static vec swap(vec c) {
        const vec folded = _mm256_or_si256(c, splat(0x20));
        const vec hit = _mm256_or_si256(_mm256_cmpeq_epi8(folded, splat('l')),
                                        _mm256_cmpeq_epi8(folded, splat('r')));
        return _mm256_xor_si256(c, _mm256_and_si256(hit, splat('l' ^ 'r')));
    }
    static std::uint32_t newline_places(vec c0) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(c0, splat('\n'))));
    }
    // A bit for each lane whose byte has the lower-case bit (0x20) set.
    static std::uint32_t lower_case_places(vec c) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(c, 2)));
    }
    // 0xFF in lanes holding a lower-case letter.
    static vec lower_letters(vec c) {
        const vec offset = _mm256_sub_epi8(c, splat('a'));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, splat(25)), offset);
    }
    static vec letters(vec c) { return lower_letters(_mm256_or_si256(c, splat(0x20))); }
    std::uint32_t suffix_places(vec c0, vec c1, vec c2, const unsigned char*) const {
        const vec nibble = splat(0x0F);
        // The bit of c1 if it ends an ending, in either case.
        const vec second_bit = _mm256_and_si256(
            _mm256_shuffle_epi8(second_low, _mm256_and_si256(c1, nibble)),
            _mm256_shuffle_epi8(second_high,
                                _mm256_and_si256(_mm256_srli_epi16(c1, 4), nibble)));
        // c2 in lower case if it has the case of c1, otherwise not a lower
        // letter at all: so mixed case never matches.
        const vec x = _mm256_xor_si256(c2, _mm256_andnot_si256(c1, splat(0x20)));
        // The first-letter tables by saturating arithmetic: x in 0x60-0x6F
        // indexes the low table, 0x70-0x7F the high one, and any other x
        // gives index 0 of both (the non-letters 0x60 and 'p', which begin
        // no ending) or an index with its top bit set, which reads zero.
        const vec top = splat(0x70);
        const vec first_bits = _mm256_or_si256(
            _mm256_shuffle_epi8(first_low,
                                _mm256_adds_epu8(_mm256_subs_epu8(x, splat(0x60)), top)),
            _mm256_shuffle_epi8(first_high, _mm256_adds_epu8(_mm256_subs_epu8(x, top), top)));
        const vec pair = _mm256_and_si256(first_bits, second_bit);
        const vec no_ending = _mm256_cmpeq_epi8(pair, _mm256_setzero_si256());
        return ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(no_ending, letters(c0))));
    }
};
}  // namespace

std::size_t translate_avx2(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return crlf ? translate_vectors<avx2, true>(state, in, n, out)
                : translate_vectors<avx2, false>(state, in, n, out);
}
}  // namespace verlix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
