// The version for 64-bit ARM, whose vector unit (NEON) every such processor
// has: every pair of letters is checked against the endings in all lanes
// at once with table lookups, which give 0 for an index past the table, so
// the two first-letter halves make one 32-entry lookup. A block is two
// 16-byte vectors, so that the few places of a block are shared by more
// bytes.
#include <arm_neon.h>

#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "vector_translate.h"

namespace verlix {
namespace {
struct neon {
    static constexpr std::size_t width = 32;
    // Classified ahead, as on AVX2, blocks took 2% more instructions here,
    // and whether that buys time needs an ARM processor to tell: so each
    // block is written as soon as it is classified.
    static constexpr bool classify_ahead = false;
    struct vec {
        uint8x16_t low, high;  // bytes 0-15 and 16-31 of the block
    };
    static vec load(const unsigned char* p) { return {vld1q_u8(p), vld1q_u8(p + 16)}; }
    static void store(unsigned char* p, vec v) {
        vst1q_u8(p, v.low);
        vst1q_u8(p + 16, v.high);
    }
    static uint8x16_t splat(int b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
    static uint8x16_t table(const unsigned char (&t)[16]) { return vld1q_u8(t); }
    // NEON has no byte mask instruction: each marked lane keeps its bit of
    // a byte, and three pairwise additions sum eight lanes into a byte.
    std::uint32_t places(uint8x16_t low, uint8x16_t high) const {
        uint8x16_t sum = vpaddq_u8(vandq_u8(low, lane_bits), vandq_u8(high, lane_bits));
        sum = vpaddq_u8(sum, sum);
        sum = vpaddq_u8(sum, sum);
        return vgetq_lane_u32(vreinterpretq_u32_u8(sum), 0);
    }
    uint8x16_t second_low, second_high, exchange, lane_bits;
    uint8x16x2_t first;
    neon()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          exchange(table(ending_tables::exchange.from_k)),
          lane_bits(vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201u))),
          first{{table(ending_tables::first.low), table(ending_tables::first.high)}} {}

    uint8x16_t swap(uint8x16_t c) const {
        const uint8x16_t folded = vorrq_u8(c, splat(0x20));
        return veorq_u8(c, vqtbl1q_u8(exchange, vsubq_u8(folded, splat('k'))));
    }
    // The kind byte of each lane (insert_kinds.h): the letter before the
    // boundary where a suffix is due, averaged with 0xFF at a newline.
    template <bool crlf>
    uint8x16_t kinds(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2) const {
        const uint8x16_t letter =
            vcltq_u8(vsubq_u8(vorrq_u8(c0, splat(0x20)), splat('a')), splat(26));
        // The bit of c1 if it ends an ending, in either case.
        const uint8x16_t second_bit =
            vandq_u8(vqtbl1q_u8(second_low, vandq_u8(c1, splat(0x0F))),
                     vqtbl1q_u8(second_high, vshrq_n_u8(c1, 4)));
        // c2 in lower case if it has the case of c1, otherwise not a lower
        // letter at all: so mixed case never matches. x - 0x60 indexes the
        // two first-letter tables as one.
        const uint8x16_t x = veorq_u8(c2, vbicq_u8(splat(0x20), c1));
        const uint8x16_t first_bits = vqtbl2q_u8(first, vsubq_u8(x, splat(0x60)));
        const uint8x16_t ending = vbicq_u8(vandq_u8(first_bits, second_bit), letter);
        const uint8x16_t newline = crlf ? vceqq_u8(c0, splat('\n')) : splat(0);
        return vrhaddq_u8(vandq_u8(c1, vtstq_u8(ending, ending)), newline);
    }
    template <bool crlf>
    std::uint64_t classify(const unsigned char* at, unsigned char* exchanged,
                           unsigned char* kinds_out) const {
        const vec c0 = load(at), c1 = load(at - 1), c2 = load(at - 2);
        const vec swapped = {swap(c0.low), swap(c0.high)};
        store(exchanged, swapped);
        const vec kind = {kinds<crlf>(c0.low, c1.low, c2.low),
                          kinds<crlf>(c0.high, c1.high, c2.high)};
        store(kinds_out, kind);
        return places(vtstq_u8(kind.low, kind.low), vtstq_u8(kind.high, kind.high));
    }
};
}  // namespace

std::size_t translate_neon(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return translate_with<neon>(state, in, n, out, crlf);
}
}  // namespace verlix
