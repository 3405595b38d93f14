// The 64-byte version, for processors with AVX-512 BW, VBMI and VBMI2: the
// translation of x86/avx512_translate.h on the processor's instructions.
// The tests build the same template on an emulation of them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"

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

#include "x86/avx512_translate.h"

namespace verlix {
namespace {
// The instructions the translation takes (avx512_translate.h). Those with
// an asm statement or a mask of their own are always inlined: left to the
// inliner, they take four more register moves in the main loop.
struct avx512 {
    using vec = __m512i;
    static vec load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    __attribute__((always_inline)) static vec load_lanes(std::uint64_t which,
                                                         const unsigned char* p) {
        return _mm512_maskz_loadu_epi8(which, p);
    }
    static void store(unsigned char* p, vec v) { _mm512_storeu_si512(p, v); }
    static vec splat(char b) { return _mm512_set1_epi8(b); }
    static vec zero() { return _mm512_setzero_si512(); }
    static vec min_u8(vec a, vec b) { return _mm512_min_epu8(a, b); }
    static vec sub_u8(vec a, vec b) { return _mm512_sub_epi8(a, b); }
    static vec and_bits(vec a, vec b) { return _mm512_and_si512(a, b); }
    static vec or_bits(vec a, vec b) { return _mm512_or_si512(a, b); }
    static vec xor_bits(vec a, vec b) { return _mm512_xor_si512(a, b); }
    template <int table>
    static vec ternary(vec a, vec b, vec c) {
        return _mm512_ternarylogic_epi32(a, b, c, table);
    }
    static vec permute2(vec a, vec index, vec b) { return _mm512_permutex2var_epi8(a, index, b); }
    static vec lookup16(vec table, vec index) { return _mm512_shuffle_epi8(table, index); }
    static vec keep_lanes(std::uint64_t which, vec v) { return _mm512_maskz_mov_epi8(which, v); }
    static std::uint64_t nonzero_bytes(vec v) { return _mm512_test_epi8_mask(v, v); }
    // Merges into a register just zeroed rather than using the zero-masking
    // form: vpcompressb waits for the old value of its destination even
    // when zero-masking (on Zen 5 at least), and the compiler gives every
    // block the same destination, which would chain all the compresses of
    // a piece one after another. The zeroing idiom breaks that chain.
    __attribute__((always_inline)) static vec compress(std::uint64_t keep, vec v) {
        vec into = _mm512_setzero_si512();
        __asm__("vpcompressb %1, %0%{%2%}" : "+v"(into) : "v"(v), "Yk"(keep));
        return into;
    }
    __attribute__((always_inline)) static std::uint64_t deposit_bits(std::uint64_t from,
                                                                     std::uint64_t to) {
        return _pdep_u64(from, to);
    }
    __attribute__((always_inline)) static void hold(vec& v) { __asm__("" : "+v"(v)); }
};
}  // namespace

std::size_t translate_avx512(verlix_state& state, const unsigned char* in, std::size_t n,
                             unsigned char* out, bool crlf) {
    return translate_avx512_with<avx512>(state, in, n, out, crlf);
}
}  // namespace verlix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
