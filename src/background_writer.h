// The output side, on threads of its own, while the main thread reads and
// translates the next block: a writing thread and, where there are
// processors enough, a translating thread before it, which translates what
// the main thread left pending in one block while the block before is
// being written. The writer translates what is still pending when it
// comes to write it: all of it with no translating thread, and otherwise
// the share the translator leaves it.
#pragma once

#include <atomic>
#include <cstddef>

#include "job_thread.h"
#include "output_pieces.h"
#include "translation_share.h"

class background_writer {
public:
    // Blocks in use at once, at most: one being filled, one being
    // translated, one being written.
    static constexpr int blocks_in_flight = 3;

    explicit background_writer(int fd) : fd_(fd) {}

    // Starts the writing thread, and the translating one if asked; false
    // where there can be no writing thread.
    bool launch(bool with_translator);

    // Hands the block over to be translated and written, after the blocks
    // handed over before. The block must stay untouched until
    // blocks_in_flight - 1 more have been handed over, or finish() has
    // returned. Returns the errno of an earlier failed write (nothing is
    // then handed over), or 0.
    int submit(output_pieces& block);

    // Whether the pending text of the block handed over last is still being
    // translated (or, with no translating thread, the block written): the
    // main thread should then keep more of the translation to itself.
    bool behind();

    // Waits for every block to be written; returns the errno of a failed
    // write, or 0.
    int finish();

private:
    static void translate_block(void* self, void* block);
    static void write_block(void* self, void* block);

    int fd_;
    // Set by the writing thread, read by the main thread while the writer
    // may be at a later block.
    std::atomic<int> error_{0};
    bool with_translator_ = false;
    // How much of what is pending the translator takes; the writer
    // translates the rest, when writing leaves it time (to /dev/null, say).
    translation_share translator_share_{share_parts};
    // Last, so that they end before the rest goes; the translator before
    // the writer, since it may be handing the writer a block.
    job_thread writer_;
    job_thread translator_;
};

// Translates what is pending and writes every piece, in order. Returns 0,
// or the errno of the failure.
int write_pieces(int fd, output_pieces& block);
