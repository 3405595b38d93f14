// The suffix pass: copies text and appends "ee" or "EE" at each word
// boundary that follows one of the endings.
#pragma once

#include <cstddef>

// What the pass remembers between pieces of text: the last two characters
// it wrote. Starting from zeros means "nothing written yet", which matches
// no ending. Carrying it across calls makes the result independent of how
// the text is cut into pieces.
struct translation_state {
    unsigned char before_last = 0;
    unsigned char last = 0;
};

// The most the suffix pass can write for n bytes of input: one suffix needs
// two letters and a boundary, except that the first boundary of a piece may
// complete letters carried over from the previous one.
constexpr std::size_t max_suffixed_size(std::size_t n) {
    return n + 2 * ((n + 2) / 3);
}

// Copies n bytes from input to output with the suffixes added and returns
// the number of bytes written (at most max_suffixed_size(n)).
std::size_t build_output_line(translation_state& state,
                              const unsigned char* input, std::size_t n,
                              unsigned char* output);
