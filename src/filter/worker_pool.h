// Workers that each read and translate whole blocks. They take the
// reading turn one at a time, so blocks are read in the order of the input
// while their translations overlap; a translated block is written in order
// by whichever thread is writing then, one at a time writing every block
// that is ready. Block k goes into buffer k % workers, which is filled
// again once block k has been written.
#pragma once

#include "block.h"
#include "read_block.h"
#include "run_end.h"

// Buffers for the pool, one for each worker; without workers the main
// thread uses the first.
inline constexpr int pool_buffers = platform::most_workers > 0 ? platform::most_workers : 1;

// Where the system fails to pass a turn between the threads, one of them
// would wait for it for ever: the pool calls this, from the thread that
// failed and once in a run, to end the program; it does not return.
using ending_at_failed_turn = void (*)(int error);

// Runs up to count workers (at most pool_buffers) over buffers[0..count),
// where buffers[0] already holds the first block, read by read_block with
// input; the workers read the rest with input in their turns. Once a write
// fails, no more is read or written. Returns how the run ended; no_thread,
// with nothing read or written, where no thread or semaphore can be had.
// A turn that fails ends the program through end_at_failed_turn, with what
// was written a start of the output.
run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn);
