// Workers that each read, translate and write whole blocks. They take
// turns to read and turns to write, in a ring, so blocks are read and
// written in the order of the input while their translations overlap.
// Worker w owns buffer w: a block stays on the processor that read it
// until it is written, and the buffer is filled again only after that.
#pragma once

#include "block.h"

// Buffers for the pool, one for each worker; without workers the main
// thread uses the first.
inline constexpr int pool_buffers = platform::most_workers > 0 ? platform::most_workers : 1;

// What a worker calls in its turn to fill a block with the next input.
// Returns false once the input has ended or failed; the block it filled,
// which may be empty, is still written.
using fill_function = bool (*)(block& b);

// Runs up to count workers (at most platform::most_workers) over
// buffers[0..count), where buffers[0] already holds the first block and
// more tells whether input may follow it, until every block is written;
// once a write fails, no more is read or written, and write_error tells
// its error number (0 if none failed). False, with nothing read or
// written, where no thread can be had.
bool run_workers(block* buffers, int count, bool more, fill_function fill_next, int& write_error);
