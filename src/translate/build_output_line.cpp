#include "build_output_line.h"

#include "ending_pairs.h"

namespace verlix {
std::size_t build_output_line(verlix_state& state, const unsigned char* input, std::size_t n,
                         unsigned char* output) {
    unsigned char* out = output;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = input[i];
        if (!is_ascii_letter(b)) {
            // A boundary: the ending is judged on the characters as written,
            // before the letter exchange.
            if (const char e = ending_suffix(state.before_last, state.last)) {
                *out++ = static_cast<unsigned char>(e);
                *out++ = static_cast<unsigned char>(e);
                state.last = static_cast<unsigned char>(e);
            }
        }
        *out++ = b;
        state.before_last = state.last;
        state.last = b;
    }
    return static_cast<std::size_t>(out - output);
}
}  // namespace verlix
