// The letter exchange: l and r, L and R trade places; nothing else changes.
#pragma once

#include <cstddef>

namespace verlix {
constexpr unsigned char swap_letter(unsigned char b) {
    // l (0x6C) and r (0x72) differ in the same bits as L (0x4C) and R (0x52).
    const unsigned char folded = b | 0x20;
    return (folded == 'l' || folded == 'r') ? b ^ ('l' ^ 'r') : b;
}

// Rewrites n bytes in place.
void swap_letters(unsigned char* text, std::size_t n);
}  // namespace verlix
