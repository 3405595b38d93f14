// A block: a stretch of input, cut at a Ctrl-Z but with its carriage
// returns still in it, with the two characters that came before it (once
// the carriage returns are gone), and room for what it translates to.
// Blocks are translated and written whole, in the order they were read;
// since the translation looks back two characters and no further, a block
// translates the same wherever the input was cut.
#pragma once

#include <cstddef>

#include "platform.h"
#include "verlix.h"

struct block {
    // Each on a cache line of its own: the system copies a read into the
    // input, and a write out of the output, a fifth faster where they begin
    // on a line than 10 bytes past one.
    alignas(64) unsigned char input[platform::block_size];
    // The output, after room for up to platform::write_alignment bytes of
    // the block before's output, held back so that a write ends at a
    // multiple of it: output_of(b) is where the translation goes.
    alignas(64) unsigned char output_room[platform::write_alignment +
                                          VERLIX_BUFFER_SIZE(platform::block_size)];
    std::size_t size;
    verlix_state before;  // the last two characters of the block before
};

inline unsigned char* output_of(block& b) { return b.output_room + platform::write_alignment; }

// Of n bytes to be written once `written` have been, those at the end to
// hold back for the next block, so that the write ends at a multiple of
// platform::write_alignment (fewer than n, and fewer than the alignment).
std::size_t bytes_past_alignment(std::size_t written, std::size_t n);

// Drops the block's carriage returns (b.size becomes the size of what is
// left), translates it into its output, with each newline as CR LF, and
// returns the size of the output.
std::size_t drop_carriage_returns_and_translate(block& b);
