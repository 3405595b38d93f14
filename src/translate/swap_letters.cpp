#include "swap_letters.h"

namespace verlix {
void swap_letters(unsigned char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) text[i] = swap_letter(text[i]);
}
}  // namespace verlix
