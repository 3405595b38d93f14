// The classification of a block by the ending tables (ending_tables.h),
// written once for every instruction set with a byte lookup (AVX2, NEON,
// WebAssembly SIMD). For each lane it gives the exchanged byte and the
// kind byte (insert_kinds.h), and for the block the mask of its places.
//
// The instruction set's struct L holds only what differs: its registers
// (reg, of which a block holds one or two), their loads and stores, its
// tables in registers and the lookups into them, and the few instructions
// with no common form (the letter test, the average, the byte mask). The
// plain bit operations are the compilers' vector operators, which every
// one of these register types takes.
//
// What L supplies, for registers of bytes:
//   load_reg, store_reg, splat(b), equal(a, b), zero()
//   hold(r)              keeps r in a register where the compiler would
//                        load it again for each use (or nothing)
//   exchange_bits(f)     what to xor a byte with for the letter exchange,
//                        from the byte folded to lower case (| 0x20)
//   letters(f)           0xFF where the folded byte is a letter
//   second_letter(c)     the bit of c when c, in either case, ends an
//                        ending (second.low[c & 15] & second.high[c >> 4]),
//                        0 for c of 0x80 and above
//   first_letters(x)     first.low/high as one 32-entry table at x - 0x60,
//                        0 above it (below it an entry that begins no
//                        ending, or 0)
//   suffix_letter(c, e)  c, or its negative, where e is not 0; else 0
//   average(a, b)        the rounded average of unsigned bytes
//   places(kinds)        one bit a lane of the block where a kind is not 0
// Include it where vector_translate.h is included, inside the set's target
// region.
#pragma once

#include <cstddef>

namespace verlix {
namespace {
template <class L>
struct classify_by_tables : L {
    using reg = typename L::reg;
    static constexpr std::size_t reg_width = sizeof(reg);
    static constexpr std::size_t parts = L::width / reg_width;
    static_assert(parts * reg_width == L::width, "a block must be whole registers");
    // Written out, not left to the compiler: one it makes itself is not
    // built for the instruction set's target, and so cannot take in L's
    // constructor, which then runs as a call of its own.
    classify_by_tables() : L() {}

    template <bool crlf>
    auto classify(const unsigned char* at, unsigned char* exchanged,
                  unsigned char* kinds) const {
        reg kind[parts];
        for (std::size_t k = 0; k < parts; ++k) {
            const unsigned char* const c = at + k * reg_width;
            const reg c0 = L::load_reg(c), c2 = L::load_reg(c - 2);
            reg c1 = L::load_reg(c - 1);
            L::hold(c1);
            const reg folded = c0 | L::splat(0x20);
            L::store_reg(exchanged + k * reg_width, c0 ^ this->exchange_bits(folded));
            // c2 in lower case if it has the case of c1, otherwise not a
            // lower-case letter at all: so mixed case never matches.
            const reg x = c2 ^ (~c1 & L::splat(0x20));
            // Not 0 where an ending ends at c1 and c0 is no letter.
            const reg ending =
                ~L::letters(folded) & (this->first_letters(x) & this->second_letter(c1));
            const reg newline = crlf ? L::equal(c0, L::splat('\n')) : L::zero();
            kind[k] = L::average(L::suffix_letter(c1, ending), newline);
            L::store_reg(kinds + k * reg_width, kind[k]);
        }
        return L::places(kind);
    }
};
}  // namespace
}  // namespace verlix
