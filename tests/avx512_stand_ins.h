// Plain stand-ins, lane by lane, for the AVX-512 instructions the
// translation kernel uses and SIMDe's emulation lacks (SIMDe 0.7.4 has
// neither the VBMI2 byte compress nor the masked byte loads, and BMI2's
// pdep is not assumed). On 64 bytes in memory, so that both the emulated
// build and the check against the real instructions take them.
#pragma once

#include <cstdint>

namespace avx512_stand_ins {
// vpcompressb with zero masking: the bytes of a where keep has a bit,
// packed to the bottom, zeros above.
inline void compress_bytes(std::uint64_t keep, const unsigned char (&a)[64],
                           unsigned char (&out)[64]) {
    int o = 0;
    for (int i = 0; i < 64; ++i)
        if ((keep >> i) & 1) out[o++] = a[i];
    while (o < 64) out[o++] = 0;
}

// vmovdqu8 with zero masking: the bytes at p where which has a bit, zeros
// elsewhere; only the lanes asked for are read.
inline void load_bytes(std::uint64_t which, const unsigned char* p, unsigned char (&out)[64]) {
    for (int i = 0; i < 64; ++i) out[i] = (which >> i) & 1 ? p[i] : 0;
}

// pdep: the low bits of from, placed at the bits of to, in order.
inline std::uint64_t deposit_bits(std::uint64_t from, std::uint64_t to) {
    std::uint64_t r = 0;
    for (std::uint64_t bit = 1; to != 0; bit <<= 1, to &= to - 1)
        if (from & bit) r |= to & (~to + 1);
    return r;
}
}  // namespace avx512_stand_ins
