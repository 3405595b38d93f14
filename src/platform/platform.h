// What the program needs from the system it runs on. The driver calls only
// these; each platform's folder beside this file supplies them, with a
// platform_config.h holding the sizes that suit it and its thread and
// semaphore types.
#pragma once

#include <cstddef>

// The build names the platform_config.h (src/platform/CMakeLists.txt, and
// tests/CMakeLists.txt for the in-memory platform of the tests).
#ifndef VERLIX_PLATFORM_CONFIG
#error "VERLIX_PLATFORM_CONFIG must name the platform's platform_config.h"
#endif
#include VERLIX_PLATFORM_CONFIG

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

// Whether standard input and standard output are one regular file (the
// same file, however each was opened), and if so where the input stands in
// it and how long it is. Not one where the system cannot tell.
struct shared_file {
    bool shared;
    unsigned long long input_position;
    unsigned long long size;
};
shared_file input_file_shared_with_output();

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
// Starts a thread running run(context), with its handle in t (of the
// platform's own type, platform_config.h), which the caller keeps until
// join_thread; false where none can be had.
bool start_thread(thread& t, void (*run)(void* context), void* context);
// Waits for the thread to return.
void join_thread(thread& t);

// Counting semaphores, of the platform's own type (platform_config.h).
// semaphore_init is false where the system has none to give. Posting and
// waiting return 0, or the system's error number where it failed to pass
// the turn, which it does not do to a semaphore that semaphore_init set up.
bool semaphore_init(semaphore& s, unsigned value);
void semaphore_destroy(semaphore& s);
int semaphore_post(semaphore& s);
int semaphore_wait(semaphore& s);  // an interrupted wait goes on
// The same wait, for a turn that is usually a few microseconds away: it may
// first watch the semaphore for a moment, since waking a thread that has
// gone to sleep can take longer than the turn takes to come.
int semaphore_wait_short(semaphore& s);

// Ends the program at once with the status, from any thread, while others
// may still be running or waiting; nothing of finish is done here.
[[noreturn]] void end_program(int status);
}  // namespace platform
