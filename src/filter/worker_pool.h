// Workers that translate and write whole blocks while the main thread
// reads the next. Blocks are numbered in the order they are read: block k
// goes to worker k mod workers and into buffer k mod (workers + 1), so the
// main thread always has a buffer to fill while every worker has one. A
// worker translates its block as soon as it has it, but writes only when
// the worker before has written, so the output is in the order of the
// input. A buffer is filled again only once its block has been written.
#pragma once

#include "block.h"

// Blocks the pool works on: one more than the most workers.
inline constexpr int pool_buffers = platform::most_workers + 1;

// Starts count workers (at most platform::most_workers) on buffers[0..count],
// where the main thread is filling buffers[0] with block 0. False, with no
// worker left running, where threads cannot be had.
bool start_workers(block* buffers, int count);

// Hands the block the main thread has filled to its worker, and returns the
// buffer for the next block once that buffer is free. Returns null if a
// write has failed: once one fails, no more is written.
block* hand_over();

// Waits for every block handed over to be written and ends the workers.
// Returns 0, or the error number of a failed write.
int stop_workers();
