// The version for WebAssembly SIMD: like the AVX2 version, every pair of
// letters is checked against the endings in all lanes at once
// (classify_by_tables.h), with i8x16.swizzle as the table lookup. A block
// is two 16-byte vectors, so that the loop's own work is shared by more
// bytes. A module holding these instructions loads only where the engine
// has them, so this path is chosen by loading this build or the plain one.
#include <wasm_simd128.h>

#include <cstdint>

#include "classify_by_tables.h"
#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"
#include "vector_translate.h"

namespace verlix {
namespace {
// The instructions the classification takes here.
struct simd128 {
    static constexpr std::size_t width = 32;
    // Classified ahead, as on AVX2, blocks ran no faster in Node: so each
    // block is written as soon as it is classified.
    static constexpr bool classify_ahead = false;
    using reg = v128_t;
    struct vec {
        reg low, high;  // bytes 0-15 and 16-31 of the block
    };
    static vec load(const unsigned char* p) { return {wasm_v128_load(p), wasm_v128_load(p + 16)}; }
    static void store(unsigned char* p, vec v) {
        wasm_v128_store(p, v.low);
        wasm_v128_store(p + 16, v.high);
    }
    static reg load_reg(const unsigned char* p) { return wasm_v128_load(p); }
    static void store_reg(unsigned char* p, reg v) { wasm_v128_store(p, v); }
    static reg splat(int b) { return wasm_i8x16_splat(static_cast<std::int8_t>(b)); }
    static reg zero() { return splat(0); }
    static reg equal(reg a, reg b) { return wasm_i8x16_eq(a, b); }
    static void hold(reg&) {}
    static reg table(const unsigned char (&t)[16]) { return wasm_v128_load(t); }

    reg second_low, second_high, first_low, first_high;
    simd128()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          first_low(table(ending_tables::first.low)),
          first_high(table(ending_tables::first.high)) {}

    static reg exchange_bits(reg folded) {
        const reg hit = wasm_v128_or(wasm_i8x16_eq(folded, splat('l')),
                                     wasm_i8x16_eq(folded, splat('r')));
        return wasm_v128_and(hit, splat('l' ^ 'r'));
    }
    static reg letters(reg folded) {
        return wasm_u8x16_le(wasm_i8x16_sub(folded, splat('a')), splat(25));
    }
    reg second_letter(reg c) const {
        return wasm_v128_and(wasm_i8x16_swizzle(second_low, wasm_v128_and(c, splat(0x0F))),
                             wasm_i8x16_swizzle(second_high, wasm_u8x16_shr(c, 4)));
    }
    // A swizzle index of 16 or more reads zero, and below the range the
    // index saturates to 0 (the non-letter 0x60 and 'p', which begin no
    // ending).
    reg first_letters(reg x) const {
        return wasm_v128_or(wasm_i8x16_swizzle(first_low, wasm_u8x16_sub_sat(x, splat(0x60))),
                            wasm_i8x16_swizzle(first_high, wasm_u8x16_sub_sat(x, splat(0x70))));
    }
    static reg suffix_letter(reg c, reg e) {
        return wasm_v128_and(wasm_i8x16_ne(e, wasm_i64x2_splat(0)), c);
    }
    static reg average(reg a, reg b) { return wasm_u8x16_avgr(a, b); }
    // Every kind but 0 is at least 0x21: adding 0x7F sets the top bit.
    static std::uint32_t places(const reg (&kinds)[2]) {
        return wasm_i8x16_bitmask(wasm_u8x16_add_sat(kinds[0], splat(0x7F))) |
               (wasm_i8x16_bitmask(wasm_u8x16_add_sat(kinds[1], splat(0x7F))) << 16);
    }
};
}  // namespace

std::size_t translate_simd128(verlix_state& state, const unsigned char* in, std::size_t n,
                              unsigned char* out, bool crlf) {
    return translate_with<classify_by_tables<simd128>>(state, in, n, out, crlf);
}
}  // namespace verlix
