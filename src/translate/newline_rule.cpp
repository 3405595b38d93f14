#include "newline_rule.h"

namespace verlix {
std::size_t expand_newlines(const unsigned char* text, std::size_t n, unsigned char* out) {
    unsigned char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '\n') *o++ = '\r';
        *o++ = text[i];
    }
    return static_cast<std::size_t>(o - out);
}
}  // namespace verlix
