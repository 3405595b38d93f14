// The AVX-512 kernel built on SIMDe's emulation of its instructions
// (avx512_emulated.cpp): the library's template, runnable on any processor.
#pragma once

#include <cstddef>

#include "verlix.h"

namespace verlix {
std::size_t translate_avx512_emulated(verlix_state& state, const unsigned char* in, std::size_t n,
                                      unsigned char* out, bool crlf);
}  // namespace verlix
