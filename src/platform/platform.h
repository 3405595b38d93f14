// What the program needs from the system it runs on. The driver calls only
// these; each platform's folder beside this file supplies them, with a
// platform_config.h holding the sizes that suit it.
#pragma once

#include <cstddef>

#include "platform_config.h"

namespace platform {
// Called once before anything is read (the keyboard, signals, the output
// pipe), and on every way out of the program, to put back what start changed.
void start();
void finish();

// A read of standard input: count bytes, or none with the system's error
// number; no bytes and no error is the end of the input. Interrupted and
// would-block reads are retried, never reported.
struct read_result {
    std::size_t count;
    int error;
};
read_result read_input(unsigned char* buffer, std::size_t size);

// Whether a read now would wait for input that is not there yet (a
// keyboard, a live pipe); false for files, true wherever it cannot tell
// (what is held is then written first: a few more writes at most).
bool input_would_wait();

// Writes all n bytes to standard output. Returns 0, or the system's error
// number; the platform itself never ends the process here. Where the
// system does not end a writer whose reader has gone (as SIGPIPE does),
// that error is returned, and the platform writes nothing more to standard
// error after it: the run ends with status 1, as quietly.
int write_output(const unsigned char* data, std::size_t n);

// Closes standard output, reporting a failure that shows only then.
// Returns 0, or the system's error number.
int close_output();

// Writes text to standard error if it can; a failure there ends nothing.
void write_error_text(const char* text, std::size_t n);

// Whether standard output is a character device (a terminal, a printer,
// the null device), whose reader sees output as soon as it is written.
bool output_is_character_device();

// The system's own words for an error number, with no line end.
const char* error_text(int error);

// Threads, for the block pool. How many processors this process may use
// (1 where there are no threads).
int processors_available();
// Starts a thread running run(index); false where none can be had.
bool start_thread(void (*run)(int index), int index);
// Waits for every thread started to return.
void join_threads();
// Counting semaphores, numbered from 0 to most_semaphores - 1: two for each
// worker and one more.
inline constexpr int most_semaphores = 2 * most_workers + 1;
void semaphore_init(int id, unsigned value);
void semaphore_post(int id);
void semaphore_wait(int id);  // an interrupted wait goes on
}  // namespace platform
