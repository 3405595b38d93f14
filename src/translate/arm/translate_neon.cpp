// The version for 64-bit ARM, whose vector unit (NEON) every such processor
// has: every pair of letters is checked against the endings in all lanes
// at once (classify_by_tables.h) with table lookups, which give 0 for an
// index past the table, so the two first-letter halves make one 32-entry
// lookup. A block is two 16-byte vectors, so that the few places of a
// block are shared by more bytes.
#include <arm_neon.h>

#include <cstdint>

#include "classify_by_tables.h"
#include "ending_tables.h"
#include "kernels.h"
#include "vector_translate.h"

namespace verlix {
namespace {
// The instructions the classification takes here.
struct neon {
    static constexpr std::size_t width = 32;
    // Classified ahead, as on AVX2, blocks took 2% more instructions here,
    // and whether that buys time needs an ARM processor to tell: so each
    // block is written as soon as it is classified.
    static constexpr bool classify_ahead = false;
    using reg = uint8x16_t;
    struct vec {
        reg low, high;  // bytes 0-15 and 16-31 of the block
    };
    static vec load(const unsigned char* p) { return {vld1q_u8(p), vld1q_u8(p + 16)}; }
    static void store(unsigned char* p, vec v) {
        vst1q_u8(p, v.low);
        vst1q_u8(p + 16, v.high);
    }
    static reg load_reg(const unsigned char* p) { return vld1q_u8(p); }
    static void store_reg(unsigned char* p, reg v) { vst1q_u8(p, v); }
    static reg splat(int b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
    static reg zero() { return splat(0); }
    static reg equal(reg a, reg b) { return vceqq_u8(a, b); }
    static void hold(reg&) {}
    static reg table(const unsigned char (&t)[16]) { return vld1q_u8(t); }
    reg second_low, second_high, exchange, lane_bits;
    uint8x16x2_t first;
    neon()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          exchange(table(ending_tables::exchange.from_k)),
          lane_bits(vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201u))),
          first{{table(ending_tables::first.low), table(ending_tables::first.high)}} {}

    reg exchange_bits(reg folded) const { return vqtbl1q_u8(exchange, vsubq_u8(folded, splat('k'))); }
    static reg letters(reg folded) { return vcltq_u8(vsubq_u8(folded, splat('a')), splat(26)); }
    reg second_letter(reg c) const {
        return vandq_u8(vqtbl1q_u8(second_low, vandq_u8(c, splat(0x0F))),
                        vqtbl1q_u8(second_high, vshrq_n_u8(c, 4)));
    }
    reg first_letters(reg x) const { return vqtbl2q_u8(first, vsubq_u8(x, splat(0x60))); }
    static reg suffix_letter(reg c, reg e) { return vandq_u8(c, vtstq_u8(e, e)); }
    static reg average(reg a, reg b) { return vrhaddq_u8(a, b); }
    // NEON has no byte mask instruction: each marked lane keeps its bit of
    // a byte, and three pairwise additions sum eight lanes into a byte.
    std::uint32_t places(const reg (&kinds)[2]) const {
        const reg low = vandq_u8(vtstq_u8(kinds[0], kinds[0]), lane_bits);
        const reg high = vandq_u8(vtstq_u8(kinds[1], kinds[1]), lane_bits);
        reg sum = vpaddq_u8(low, high);
        sum = vpaddq_u8(sum, sum);
        sum = vpaddq_u8(sum, sum);
        return vgetq_lane_u32(vreinterpretq_u32_u8(sum), 0);
    }
};
}  // namespace

std::size_t translate_neon(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return translate_with<classify_by_tables<neon>>(state, in, n, out, crlf);
}
}  // namespace verlix
