// Writes gathered output from a thread of its own, translating what was
// left pending first, so that the thread shares the translation and the
// main thread reads and translates the next block meanwhile.
#pragma once

#include <cstddef>

#include "job_thread.h"
#include "output_pieces.h"

class background_writer {
public:
    explicit background_writer(int fd) : fd_(fd) {}

    // Starts the thread; false where there can be none.
    bool launch() { return thread_.launch(); }

    // Hands the pieces over to be written, after the block handed over
    // before has been written. Their bytes must stay untouched until the
    // next call returns. Returns the errno of an earlier failed write
    // (nothing is then handed over), or 0.
    int submit(const output_pieces& block);

    // Whether the block handed over last is still being written.
    bool busy() { return thread_.busy(); }

    // Waits for the last block; returns the errno of a failed write, or 0.
    int finish();

private:
    static void write_block(void* self);

    int fd_;
    output_piece pieces_[output_pieces::most];
    std::size_t count_ = 0;
    int error_ = 0;  // set by the thread; read after waiting for it
    job_thread thread_;  // last: it ends before the rest goes
};

// Translates what is pending and writes every piece, in order. Returns 0,
// or the errno of the failure.
int write_pieces(int fd, const output_piece* pieces, std::size_t count);
