// Workers that translate and write whole blocks while the main thread
// reads the next. Block k goes to worker k mod count, each worker owning
// one block buffer; a worker translates its block as soon as it has it,
// but writes only when the worker before has written, so the output is in
// the order of the input. The main thread fills a worker's block again
// only once that worker has written it.
#pragma once

#include "block.h"

// Starts count workers (at most platform::most_workers) for blocks[0..count),
// where the main thread is filling blocks[0]. False, with no worker left
// running, where threads cannot be had.
bool start_workers(block* blocks, int count);

// Hands blocks[slot], filled, to its worker.
void hand_over(int slot);

// Waits until blocks[slot] is free to be filled again. Returns 0, or the
// error number of a failed write: once a write fails, no more is written.
int claim(int slot);

// Waits for every block handed over to be written and ends the workers;
// blocks[filling] is the one the main thread holds. Returns 0 or the error
// number of a failed write.
int stop_workers(int filling);
