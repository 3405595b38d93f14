// The version for WebAssembly SIMD: like the AVX2 version, every pair of
// letters is checked against the endings in all lanes at once, with
// i8x16.swizzle as the byte shuffle. A block is two 16-byte vectors, so
// that the loop's own work is shared by more bytes. A module holding
// these instructions loads only where the engine has them, so this path is
// chosen by loading this build or the plain one.
#include <wasm_simd128.h>

#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "translate_step.h"
#include "vector_translate.h"

namespace verlix {
namespace {
struct simd128 {
    static constexpr std::size_t width = 32;
    // Classified ahead, as on AVX2, blocks ran no faster in Node: so each
    // block is written as soon as it is classified.
    static constexpr bool classify_ahead = false;
    struct vec {
        v128_t low, high;  // bytes 0-15 and 16-31 of the block
    };
    static vec load(const unsigned char* p) { return {wasm_v128_load(p), wasm_v128_load(p + 16)}; }
    static void store(unsigned char* p, vec v) {
        wasm_v128_store(p, v.low);
        wasm_v128_store(p + 16, v.high);
    }
    static v128_t splat(int b) { return wasm_i8x16_splat(static_cast<std::int8_t>(b)); }
    static v128_t table(const unsigned char (&t)[16]) { return wasm_v128_load(t); }
    // One bit a lane, from the top bit of each byte.
    static std::uint32_t places(v128_t low, v128_t high) {
        return wasm_i8x16_bitmask(low) | (wasm_i8x16_bitmask(high) << 16);
    }

    v128_t second_low, second_high, first_low, first_high;
    simd128()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          first_low(table(ending_tables::first.low)),
          first_high(table(ending_tables::first.high)) {}

    static v128_t swap(v128_t c) {
        const v128_t folded = wasm_v128_or(c, splat(0x20));
        const v128_t hit = wasm_v128_or(wasm_i8x16_eq(folded, splat('l')),
                                        wasm_i8x16_eq(folded, splat('r')));
        return wasm_v128_xor(c, wasm_v128_and(hit, splat('l' ^ 'r')));
    }
    // 0xFF in lanes holding an ASCII letter.
    static v128_t letters(v128_t c) {
        return wasm_u8x16_le(wasm_i8x16_sub(wasm_v128_or(c, splat(0x20)), splat('a')), splat(25));
    }
    // The kind byte of each lane (insert_kinds.h): the letter before the
    // boundary where a suffix is due, averaged with 0xFF at a newline.
    template <bool crlf>
    v128_t kinds(v128_t c0, v128_t c1, v128_t c2) const {
        // The bit of c1 if it ends an ending, in either case.
        const v128_t second_bit =
            wasm_v128_and(wasm_i8x16_swizzle(second_low, wasm_v128_and(c1, splat(0x0F))),
                          wasm_i8x16_swizzle(second_high, wasm_u8x16_shr(c1, 4)));
        // c2 in lower case if it has the case of c1, otherwise not a lower
        // letter at all: so mixed case never matches.
        const v128_t x = wasm_v128_xor(c2, wasm_v128_andnot(splat(0x20), c1));
        // The first-letter tables: x in 0x60-0x6F indexes the low table,
        // 0x70-0x7F the high one. A swizzle index of 16 or more reads zero,
        // and below the range the index saturates to 0 (the non-letter 0x60
        // and 'p', which begin no ending).
        const v128_t first_bits =
            wasm_v128_or(wasm_i8x16_swizzle(first_low, wasm_u8x16_sub_sat(x, splat(0x60))),
                         wasm_i8x16_swizzle(first_high, wasm_u8x16_sub_sat(x, splat(0x70))));
        const v128_t ending =
            wasm_i8x16_ne(wasm_v128_and(first_bits, second_bit), wasm_i64x2_splat(0));
        const v128_t suffix_letter = wasm_v128_and(wasm_v128_andnot(ending, letters(c0)), c1);
        const v128_t newline = crlf ? wasm_i8x16_eq(c0, splat('\n')) : splat(0);
        return wasm_u8x16_avgr(suffix_letter, newline);
    }
    template <bool crlf>
    std::uint32_t classify(const unsigned char* at, unsigned char* exchanged,
                           unsigned char* kinds_out) const {
        const vec c0 = load(at), c1 = load(at - 1), c2 = load(at - 2);
        const vec swapped = {swap(c0.low), swap(c0.high)};
        store(exchanged, swapped);
        const vec kind = {kinds<crlf>(c0.low, c1.low, c2.low), kinds<crlf>(c0.high, c1.high, c2.high)};
        store(kinds_out, kind);
        // Every kind but 0 is at least 0x21: adding 0x7F sets the top bit.
        return places(wasm_u8x16_add_sat(kind.low, splat(0x7F)),
                      wasm_u8x16_add_sat(kind.high, splat(0x7F)));
    }
};
}  // namespace

std::size_t translate_simd128(verlix_state& state, const unsigned char* in, std::size_t n,
                              unsigned char* out, bool crlf) {
    return translate_with<simd128>(state, in, n, out, crlf);
}
}  // namespace verlix
