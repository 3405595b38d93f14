// Workers that each read and translate whole blocks. They take the
// reading turn one at a time, so blocks are read in the order of the input
// while their translations overlap; a translated block is written in order
// by whichever thread is writing then, one at a time writing every block
// that is ready. Block k takes slot k % pool_buffers, free again once
// block k has been written, and any free buffer: a worker reads into the
// one it read into last where it can, whose lines its processor still has.
#pragma once

#include "block.h"
#include "read_block.h"
#include "run_end.h"

// Buffers for the pool, as many as the most workers, however many run;
// without workers the main thread uses the first. With fewer workers than
// buffers (two processors, three), the reading goes on ahead into a free
// buffer while blocks wait to be written: with one buffer a worker, the
// reading waited for the write of the block before the last.
inline constexpr int pool_buffers = platform::most_workers > 0 ? platform::most_workers : 1;

// Where the system fails to pass a turn between the threads, one of them
// would wait for it for ever: the pool calls this, from the thread that
// failed and once in a run, to end the program; it does not return.
using ending_at_failed_turn = void (*)(int error);

// Runs up to count workers (at most pool_buffers) over buffers[0..pool_buffers),
// where buffers[0] already holds the first block, read by read_block with
// input; the workers read the rest with input in their turns. Once a write
// fails, no more is read or written. Returns how the run ended; no_thread,
// with nothing read or written, where no thread or semaphore can be had.
// A turn that fails ends the program through end_at_failed_turn, with what
// was written a start of the output.
run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn);
