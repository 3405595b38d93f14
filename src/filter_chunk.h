// One piece of raw input in, the bytes to write out: the text-mode input
// rules, then the translation (suffixes, letter exchange, CR LF), with the
// state that makes the pieces join seamlessly.
#pragma once

#include <cstddef>

#include "translation.h"

struct filter_state {
    translation_state words;
    bool input_ended = false;  // a Ctrl-Z was seen: nothing more is read
};

// The most filter_chunk can write for n bytes of input, slack included.
constexpr std::size_t max_filtered_size(std::size_t n) { return max_translated_size(n); }

// Translates n bytes of raw input into out (room for max_filtered_size(n))
// and returns the number of bytes written. The input is rewritten in place.
// Once state.input_ended is set, later calls write nothing. The translation
// is the library's (verlix.h), with the CR LF rule.
std::size_t filter_chunk(filter_state& state, unsigned char* input, std::size_t n,
                         unsigned char* out);

// The same with a given translation path, for tests that try every path.
std::size_t filter_chunk_with(translate_fn translate, filter_state& state,
                              unsigned char* input, std::size_t n, unsigned char* out);
