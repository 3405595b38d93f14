// One piece of raw input in, the bytes to write out: the text-mode input
// rules, then the translation (suffixes, letter exchange, CR LF), with the
// state that makes the pieces join seamlessly.
#pragma once

#include <cstddef>

#include "output_pieces.h"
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

// Reads at least this long are worth sharing between two threads.
inline constexpr std::size_t split_size = std::size_t{64} * 1024;

// Shares of a read, in parts of this many.
inline constexpr unsigned share_parts = 64;

// The room filter_into may need for n bytes of input, in as many as three
// pieces (it makes two; share_pending can cut the second again).
constexpr std::size_t max_filtered_pieces_size(std::size_t n) {
    return max_filtered_size(n) + 2 * max_filtered_size(0);
}

// Like filter_chunk, but adds what it writes to out, which must have room
// for max_filtered_pieces_size(n). Only the first `share` parts in
// share_parts of the text (once the input rules have been applied) are
// translated here: the rest is added as a pending piece that starts from
// the two characters before it, for translate_pending to do on another
// thread, with the same bytes as one call would give. The input must then
// stay untouched until it has.
void filter_into(filter_state& state, unsigned char* input, std::size_t n, output_pieces& out,
                 unsigned share = share_parts);

// Translates the first `share` parts of the last piece of out, if it is
// pending, and leaves the rest pending after it, as filter_into does with
// a read: so a third thread can take a part too.
void share_pending(output_pieces& out, unsigned share);

// Translates a pending piece into its place; it is then pending no more.
void translate_pending(output_piece& piece);
