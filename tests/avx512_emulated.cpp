// The AVX-512 kernel's own source, built on SIMDe's emulation of AVX-512
// (with the stand-ins for what SIMDe lacks) instead of the processor's
// instructions, so that its logic is tested on any machine.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstring>

#include "avx512_emulated.h"
#include "avx512_stand_ins.h"

namespace verlix {
namespace {
inline __m512i compress_bytes(std::uint64_t keep, __m512i a) {
    unsigned char in[64], out[64];
    std::memcpy(in, &a, 64);
    avx512_stand_ins::compress_bytes(keep, in, out);
    std::memcpy(&a, out, 64);
    return a;
}
inline __m512i load_bytes(std::uint64_t lanes, const void* p) {
    unsigned char out[64];
    avx512_stand_ins::load_bytes(lanes, static_cast<const unsigned char*>(p), out);
    __m512i r;
    std::memcpy(&r, out, 64);
    return r;
}
inline std::uint64_t deposit_bits(std::uint64_t from, std::uint64_t to) {
    return avx512_stand_ins::deposit_bits(from, to);
}
}  // namespace
}  // namespace verlix

#define VERLIX_AVX512_EMULATED 1
#define VERLIX_AVX512_ENTRY translate_avx512_emulated
#define VERLIX_AVX512_HOLD(r) ((void)(r))
#include "x86/translate_avx512.cpp"
