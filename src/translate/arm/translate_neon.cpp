// The 16-byte version for 64-bit ARM, whose vector unit (NEON) every such
// processor has: every pair of letters is checked against the endings in
// all lanes at once with table lookups, which give 0 for an index past the
// table, so the two first-letter halves make one 32-entry lookup.
#include <arm_neon.h>

#include <cstdint>

#include "ending_tables.h"
#include "kernels.h"
#include "vector_translate.h"

namespace verlix {
namespace {
struct neon {
    static constexpr std::size_t width = 16;
    // NEON has no byte mask instruction: narrowing each 16-bit lane by 4
    // bits gives a nibble a byte, the lowest bit of which stands for it.
    static constexpr unsigned bits_per_lane = 4;
    using vec = uint8x16_t;
    static vec load(const unsigned char* p) { return vld1q_u8(p); }
    static void store(unsigned char* p, vec v) { vst1q_u8(p, v); }
    static vec splat(int b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
    static vec table(const unsigned char (&t)[16]) { return vld1q_u8(t); }
    static std::uint64_t places(vec marked) {
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(marked), 4);
        return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) & 0x1111111111111111u;
    }
    vec second_low, second_high, exchange;
    uint8x16x2_t first;
    neon()
        : second_low(table(ending_tables::second.low)),
          second_high(table(ending_tables::second.high)),
          exchange(table(ending_tables::exchange.from_k)),
          first{{table(ending_tables::first.low), table(ending_tables::first.high)}} {}

    template <bool crlf>
    std::uint64_t classify(const unsigned char* at, unsigned char* out, unsigned char* exchanged,
                           unsigned char* kinds) const {
        const vec c0 = load(at), c1 = load(at - 1), c2 = load(at - 2);
        const vec folded = vorrq_u8(c0, splat(0x20));
        const vec swapped = veorq_u8(c0, vqtbl1q_u8(exchange, vsubq_u8(folded, splat('k'))));
        store(out, swapped);
        store(exchanged, swapped);
        const vec letter = vcltq_u8(vsubq_u8(folded, splat('a')), splat(26));
        // The bit of c1 if it ends an ending, in either case.
        const vec second_bit = vandq_u8(vqtbl1q_u8(second_low, vandq_u8(c1, splat(0x0F))),
                                        vqtbl1q_u8(second_high, vshrq_n_u8(c1, 4)));
        // c2 in lower case if it has the case of c1, otherwise not a lower
        // letter at all: so mixed case never matches. x - 0x60 indexes the
        // two first-letter tables as one.
        const vec x = veorq_u8(c2, vbicq_u8(splat(0x20), c1));
        const vec first_bits = vqtbl2q_u8(first, vsubq_u8(x, splat(0x60)));
        const vec ending = vbicq_u8(vandq_u8(first_bits, second_bit), letter);
        const vec newline = crlf ? vceqq_u8(c0, splat('\n')) : splat(0);
        const vec kind = vrhaddq_u8(vandq_u8(c1, vtstq_u8(ending, ending)), newline);
        store(kinds, kind);
        return places(vtstq_u8(kind, kind));
    }
};
}  // namespace

std::size_t translate_neon(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf) {
    return crlf ? translate_vectors<neon, true>(state, in, n, out)
                : translate_vectors<neon, false>(state, in, n, out);
}
}  // namespace verlix
