// Plain stand-ins, lane by lane, for the AVX-512 instructions the
// translation kernel uses and SIMDe's emulation lacks (SIMDe 0.7.4 has
// neither the VBMI2 byte compress nor the masked byte loads, and BMI2's
// pdep is not assumed). For any 64-byte vector type V: the emulation's
// for the emulated build, the processor's own where the stand-ins are
// checked against the real instructions.
#pragma once

#include <cstdint>
#include <cstring>

namespace avx512_stand_ins {
// vpcompressb with zero masking: the bytes of a where keep has a bit,
// packed to the bottom, zeros above.
template <class V>
V compress_bytes(std::uint64_t keep, V a) {
    static_assert(sizeof(V) == 64);
    unsigned char in[64], out[64] = {};
    std::memcpy(in, &a, 64);
    for (int i = 0, o = 0; i < 64; ++i)
        if ((keep >> i) & 1) out[o++] = in[i];
    V r;
    std::memcpy(&r, out, 64);
    return r;
}

// vmovdqu8 with zero masking: the bytes at p where lanes has a bit, zeros
// elsewhere; only the lanes asked for are read.
template <class V>
V load_bytes(std::uint64_t lanes, const void* p) {
    static_assert(sizeof(V) == 64);
    unsigned char out[64] = {};
    const auto* from = static_cast<const unsigned char*>(p);
    for (int i = 0; i < 64; ++i)
        if ((lanes >> i) & 1) out[i] = from[i];
    V r;
    std::memcpy(&r, out, 64);
    return r;
}

// pdep: the low bits of from, placed at the bits of to, in order.
inline std::uint64_t deposit_bits(std::uint64_t from, std::uint64_t to) {
    std::uint64_t r = 0;
    for (std::uint64_t bit = 1; to != 0; bit <<= 1, to &= to - 1)
        if (from & bit) r |= to & (~to + 1);
    return r;
}
}  // namespace avx512_stand_ins
