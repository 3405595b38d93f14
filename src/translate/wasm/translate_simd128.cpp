// The 16-byte version for WebAssembly SIMD: like the AVX2 version, every
// pair of letters is checked against the endings in all lanes at once, with
// i8x16.swizzle as the byte shuffle. A module holding these instructions
// loads only where the engine has them, so the choice of this path is made
// by loading this build or the plain one.
#include <wasm_simd128.h>

#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"
#include "vector_translate.h"

namespace verlix {
namespace {
struct simd128 {
    static constexpr std::size_t width = 16;
    using vec = v128_t;
    static vec load(const unsigned char* p) { return wasm_v128_load(p); }
    static void store(unsigned char* p, vec v) { wasm_v128_store(p, v); }
    static vec splat(int b) { return wasm_i8x16_splat(static_cast<std::int8_t>(b)); }
    static vec table(const unsigned char (&t)[16]) { return wasm_v128_load(t); }
    vec second_low, second_high, first_low, first_high;
    simd128()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          first_low(table(ending_tables::first.low)),
          first_high(table(ending_tables::first.high)) {}
    static vec swap(vec c) {
        const vec folded = wasm_v128_or(c, splat(0x20));
        const vec hit = wasm_v128_or(wasm_i8x16_eq(folded, splat('l')),
                                     wasm_i8x16_eq(folded, splat('r')));
        return wasm_v128_xor(c, wasm_v128_and(hit, splat('l' ^ 'r')));
    }
    static std::uint32_t newline_places(vec c0) {
        return wasm_i8x16_bitmask(wasm_i8x16_eq(c0, splat('\n')));
    }
    // A bit for each lane whose byte has the lower-case bit (0x20) set.
    static std::uint32_t lower_case_places(vec c) {
        return wasm_i8x16_bitmask(wasm_i8x16_shl(c, 2));
    }
    // 0xFF in lanes holding an ASCII letter.
    static vec letters(vec c) {
        return wasm_u8x16_le(wasm_i8x16_sub(wasm_v128_or(c, splat(0x20)), splat('a')), splat(25));
    }
    std::uint32_t suffix_places(vec c0, vec c1, vec c2, const unsigned char*) const {
        // The bit of c1 if it ends an ending, in either case.
        const vec second_bit =
            wasm_v128_and(wasm_i8x16_swizzle(second_low, wasm_v128_and(c1, splat(0x0F))),
                          wasm_i8x16_swizzle(second_high, wasm_u8x16_shr(c1, 4)));
        // c2 in lower case if it has the case of c1, otherwise not a lower
        // letter at all: so mixed case never matches.
        const vec x = wasm_v128_xor(c2, wasm_v128_andnot(splat(0x20), c1));
        // The first-letter tables: x in 0x60-0x6F indexes the low table,
        // 0x70-0x7F the high one. A swizzle index of 16 or more reads zero,
        // and below the range the index saturates to 0 (the non-letter 0x60
        // and 'p', which begin no ending).
        const vec first_bits =
            wasm_v128_or(wasm_i8x16_swizzle(first_low, wasm_u8x16_sub_sat(x, splat(0x60))),
                         wasm_i8x16_swizzle(first_high, wasm_u8x16_sub_sat(x, splat(0x70))));
        const vec ending = wasm_i8x16_ne(wasm_v128_and(first_bits, second_bit), wasm_i64x2_splat(0));
        return wasm_i8x16_bitmask(wasm_v128_andnot(ending, letters(c0)));
    }
};
}  // namespace

std::size_t translate_simd128(verlix_state& state, const unsigned char* in, std::size_t n,
                              unsigned char* out, bool crlf) {
    return crlf ? translate_vectors<simd128, true>(state, in, n, out)
                : translate_vectors<simd128, false>(state, in, n, out);
}
}  // namespace verlix
