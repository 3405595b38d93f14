// A platform for the driver that lives in memory: the input is a string
// delivered in reads of chosen sizes, the output and the messages are
// collected, and reads, writes, threads and turns fail where a test says. The
// driver compiled against it is the program's own driver, with small blocks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fake {
struct setup {
    std::string input;
    std::vector<std::size_t> reads{1 << 20};  // sizes of successive reads, cycled
    long read_error_after = -1;   // bytes delivered before reads fail with EIO
    long write_error_after = -1;  // bytes taken before writes fail with ENOSPC
    // The one write (counted from 0) that fails, with ENOSPC; those after it succeed.
    std::size_t failing_write = static_cast<std::size_t>(-1);
    int close_error = 0;          // what closing the output reports
    unsigned write_us = 0;        // how long each write takes, in microseconds
    bool character_device = false;
    bool input_waits = false;  // what input_would_wait answers
    int processors = 1;
    int threads_to_be_had = 100;
    int semaphores_to_be_had = 100;
    // The one post, and the one wait, counted from 1, that fails to pass
    // its turn; 0 for none.
    int failing_post = 0;
    int failing_wait = 0;
    // Standard input and output one file, the input this far into it.
    bool one_file = false;
    unsigned long long input_position = 0, file_size = 0;
    std::string whole_output;  // what a whole run writes, to judge one that ends early
    // Where not 0, the seed of random pauses (nothing, a spin of up to 2 us,
    // a yield, a sleep of up to 50 us, or, after a write, a post or a wait,
    // a meeting with a thread come out of a call of the other kind) before
    // and after each read, write, post and wait, so that the threads meet
    // in ever other orders.
    unsigned jitter = 0;
};

// What the driver did, in order, from the main thread's point of view.
struct event {
    enum kind_t { read, write, watch } kind;  // watch: a wait that watches before it sleeps
    std::size_t size;
};

struct outcome {
    int status = -1;
    std::string output;
    std::string messages;  // standard error
    std::vector<event> events;
    std::size_t reads_after_end = 0;  // reads made after one reported the end
    int threads_started = 0;
    // Calls made to start a thread, and to set up a semaphore, whether or
    // not one was to be had.
    int thread_attempts = 0;
    int semaphore_attempts = 0;
    std::size_t waits = 0;  // semaphore waits, watched or not
    bool started = false, finished = false;
};

// Runs the driver once on the setup; ends the process with a message if
// the run has not ended within a minute (in_time.h).
outcome run(const setup& s);

// Sets the platform up as run does, for a test that drives a part of the
// driver itself; and what the platform has seen since.
void prepare(const setup& s);
const outcome& so_far();
}  // namespace fake
