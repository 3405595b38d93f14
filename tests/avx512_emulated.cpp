// The AVX-512 translation (x86/avx512_translate.h) on SIMDe's emulation of
// its instructions, with the stand-ins for what SIMDe lacks, so that its
// logic is tested on any machine.
#include "avx512_emulated.h"

#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

#include "avx512_stand_ins.h"
#include "x86/avx512_translate.h"

namespace verlix {
namespace {
struct avx512_emulated {
    using vec = simde__m512i;
    static vec load(const unsigned char* p) { return simde_mm512_loadu_si512(p); }
    static vec load_lanes(std::uint64_t which, const unsigned char* p) {
        unsigned char out[64];
        avx512_stand_ins::load_bytes(which, p, out);
        return load(out);
    }
    static void store(unsigned char* p, vec v) { simde_mm512_storeu_si512(p, v); }
    static vec splat(char b) { return simde_mm512_set1_epi8(b); }
    static vec zero() { return simde_mm512_setzero_si512(); }
    static vec min_u8(vec a, vec b) { return simde_mm512_min_epu8(a, b); }
    static vec sub_u8(vec a, vec b) { return simde_mm512_sub_epi8(a, b); }
    static vec and_bits(vec a, vec b) { return simde_mm512_and_si512(a, b); }
    static vec or_bits(vec a, vec b) { return simde_mm512_or_si512(a, b); }
    static vec xor_bits(vec a, vec b) { return simde_mm512_xor_si512(a, b); }
    template <int table>
    static vec ternary(vec a, vec b, vec c) {
        return simde_mm512_ternarylogic_epi32(a, b, c, table);
    }
    static vec permute2(vec a, vec index, vec b) {
        return simde_mm512_permutex2var_epi8(a, index, b);
    }
    static vec lookup16(vec table, vec index) { return simde_mm512_shuffle_epi8(table, index); }
    static vec keep_lanes(std::uint64_t which, vec v) {
        return simde_mm512_maskz_mov_epi8(which, v);
    }
    static std::uint64_t nonzero_bytes(vec v) { return simde_mm512_test_epi8_mask(v, v); }
    static vec compress(std::uint64_t keep, vec v) {
        unsigned char in[64], out[64];
        store(in, v);
        avx512_stand_ins::compress_bytes(keep, in, out);
        return load(out);
    }
    static std::uint64_t deposit_bits(std::uint64_t from, std::uint64_t to) {
        return avx512_stand_ins::deposit_bits(from, to);
    }
    static void hold(vec&) {}
};
}  // namespace

std::size_t translate_avx512_emulated(verlix_state& state, const unsigned char* in, std::size_t n,
                                      unsigned char* out, bool crlf) {
    return translate_avx512_with<avx512_emulated>(state, in, n, out, crlf);
}
}  // namespace verlix
