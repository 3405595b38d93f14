// The 16-byte version, for every x86-64 processor and the 32-bit ones
// with SSE2. SSE2 has no byte
// shuffle, so the lanes only find the candidates (a boundary after two
// letters of the same case) and a small table confirms each candidate.
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "insert_kinds.h"
#include "kernels.h"
#include "translate_step.h"

// Only the code below is built for SSE2, which 32-bit x86 does not assume
// (x86-64 always has it); the helpers included above stay plain.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "vector_translate.h"

namespace verlix {
namespace {
struct sse2 {
    static constexpr std::size_t width = 16;
    // The long classification here hides that wait by itself: ahead, the
    // blocks in hand only crowd the sixteen registers (a quarter slower).
    static constexpr bool classify_ahead = false;
    using vec = __m128i;
    static vec load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(unsigned char* p, vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static vec splat(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
    // 0xFF in lanes holding an ASCII letter.
    static vec letters(vec c) {
        const vec folded = _mm_sub_epi8(_mm_or_si128(c, splat(0x20)), splat('a'));
        return _mm_cmpeq_epi8(_mm_min_epu8(folded, splat(25)), folded);
    }
    static vec swap(vec c) {
        const vec folded = _mm_or_si128(c, splat(0x20));
        const vec hit = _mm_or_si128(_mm_cmpeq_epi8(folded, splat('l')),
                                     _mm_cmpeq_epi8(folded, splat('r')));
        return _mm_xor_si128(c, _mm_and_si128(hit, splat('l' ^ 'r')));
    }
    template <bool crlf>
    static std::uint32_t classify(const unsigned char* at, unsigned char* exchanged,
                                  unsigned char* kinds) {
        const vec c0 = load(at), c1 = load(at - 1), c2 = load(at - 2);
        const vec swapped = swap(c0);
        store(exchanged, swapped);
        const vec same_case = _mm_cmpeq_epi8(
            _mm_and_si128(_mm_xor_si128(c1, c2), splat(0x20)), _mm_setzero_si128());
        const vec candidate =
            _mm_andnot_si128(letters(c0), _mm_and_si128(_mm_and_si128(letters(c1), letters(c2)),
                                                        same_case));
        const vec newline = crlf ? _mm_cmpeq_epi8(c0, splat('\n')) : _mm_setzero_si128();
        // The kinds as if every candidate were an ending; those that are not
        // are put right below.
        store(kinds, _mm_avg_epu8(_mm_and_si128(candidate, c1), newline));
        std::uint32_t left = static_cast<std::uint32_t>(_mm_movemask_epi8(candidate));
        std::uint32_t confirmed = 0;
        while (left) {
            const int p = __builtin_ctz(left);
            if (ending_suffix(at[p - 2], at[p - 1]) != 0)
                confirmed |= 1u << p;
            else
                kinds[p] = crlf && at[p] == '\n' ? 0x80 : 0;
            left &= left - 1;
        }
        return confirmed | static_cast<std::uint32_t>(_mm_movemask_epi8(newline));
    }
};
}  // namespace

std::size_t translate_sse2(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return translate_with<sse2>(state, in, n, out, crlf);
}
}  // namespace verlix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
