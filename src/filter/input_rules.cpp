#include "input_rules.h"

#include <cstring>

std::size_t cut_at_end_of_file_mark(const unsigned char* text, std::size_t n, bool& ended) {
    if (n == 0) return 0;  // memchr may not be given an empty buffer's null pointer
    if (const void* mark = std::memchr(text, end_of_file_mark, n)) {
        ended = true;
        return static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - text);
    }
    return n;
}

std::size_t drop_carriage_returns(unsigned char* text, std::size_t n) {
    if (n == 0) return 0;
    // Carriage returns are rare in most text: find the first, then compact.
    auto* cr = static_cast<unsigned char*>(std::memchr(text, carriage_return, n));
    if (!cr) return n;
    unsigned char* out = cr;
    for (const unsigned char* in = cr; in != text + n; ++in)
        if (*in != carriage_return) *out++ = *in;
    return static_cast<std::size_t>(out - text);
}

std::size_t apply_input_rules(unsigned char* text, std::size_t n, bool& ended) {
    return drop_carriage_returns(text, cut_at_end_of_file_mark(text, n, ended));
}
