// Workers that each read, translate and write whole blocks. They take
// turns to read and turns to write, in a ring, so blocks are read and
// written in the order of the input while their translations overlap.
// Worker w owns buffer w: a block stays on the processor that read it
// until it is written, and the buffer is filled again only after that.
#pragma once

#include "block.h"
#include "read_block.h"
#include "run_end.h"

// Buffers for the pool, one for each worker; without workers the main
// thread uses the first.
inline constexpr int pool_buffers = platform::most_workers > 0 ? platform::most_workers : 1;

// Runs up to count workers (at most pool_buffers) over buffers[0..count),
// where buffers[0] already holds the first block, read by read_block with
// input; the workers read the rest with input in their turns. Once a write
// fails, no more is read or written. Returns how the run ended; no_thread,
// with nothing read or written, where no thread or semaphore can be had.
run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device);
