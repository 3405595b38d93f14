// The driver: read a block, apply the input rules, translate it, write it,
// until the input ends. Where processors allow, workers take over: each
// reads a block in its turn, translates it, and writes it in its turn.
#include "run_filter.h"

#include <cstring>

#include "banner.h"
#include "block.h"
#include "failure_message.h"
#include "platform.h"
#include "read_block.h"
#include "run_end.h"
#include "worker_pool.h"

namespace {
void write_error_text(const char* text) { platform::write_error_text(text, std::strlen(text)); }

int fail(const char* what, const char* reason) {
    char message[256];
    compose_failure(message, what, reason);
    write_error_text(message);
    platform::finish();
    return 1;
}

int fail(const char* what, int error) { return fail(what, platform::error_text(error)); }

// Reading a file that is also the output comes, sooner or later, to what
// the run has written there, and then goes on for as long as the disk
// lasts: refused wherever anything is left to read, whatever the output's
// position. Appended to (`< f >> f`), or written after the input's
// position, the file is read up to what was written; written in place or
// before it (`< f 1<> f`), the translation, longer than the text where
// words take a suffix, catches up with the reading. Where a run might yet
// end (a text read whole before its first write) it is refused all the
// same: that hangs on the text and the block size. With nothing left to
// read (`< f > f` empties the file first), the first read ends the run
// before anything is written.
bool input_is_output() {
    const platform::shared_file f = platform::input_file_shared_with_output();
    return f.shared && f.input_position < f.size;
}

// A turn the workers could not pass (the system failed a post or a wait):
// one of them would wait for it for ever, so the program ends at once, from
// the thread that failed, with what was written a start of the output.
[[noreturn]] void end_at_failed_turn(int error) {
    platform::end_program(fail("cannot pass a turn between threads: ", error));
}

// Threads start once the input has brought a block's worth: a shorter text
// is done sooner than threads are set up.
bool worth_workers(const reading& r) { return r.total_read >= platform::block_size; }

// One worker for each processor, up to the most; on one processor the
// main thread does everything. (With workers, the main thread only waits
// for them to end.)
int worker_count() {
    const int processors = platform::processors_available();
    if (processors < 2) return 0;
    return processors < platform::most_workers ? processors : platform::most_workers;
}

// Hands the rest of the run, from the block in blocks[0], to workers,
// where there are processors for them; no_thread where this thread is to
// go on alone.
run_end hand_over_to_workers(block (&blocks)[pool_buffers], reading& input,
                             bool output_is_character_device) {
    const int count = worker_count();
    if (count == 0) return {run_end::no_thread, 0};
    return run_workers(blocks, count, input, output_is_character_device, end_at_failed_turn);
}

// Whether this thread may hold back the end of block b's output for the
// next block's write (as the workers do where the next block is ready):
// b filled its buffer and more input is there already, so the next read
// does not wait; and the output is no character device, whose reader
// watches. It holds nothing back before the workers have been tried: they
// start from a block with nothing held back before it.
bool may_hold_back(const block& b, const reading& input, bool output_is_character_device) {
    return !output_is_character_device && b.size == platform::block_size && more_to_read(input) &&
           !platform::input_would_wait();
}

// The whole run: reads, translates and writes block after block in
// blocks[0] on this thread, until the input has brought enough for
// workers to pay off; then, once, hands the rest over to them.
run_end read_translate_and_write_all(block (&blocks)[pool_buffers],
                                     bool output_is_character_device) {
    reading input = reading_at_start;
    bool workers_tried = false;
    block& b = blocks[0];
    std::size_t written = 0;
    std::size_t held = 0;  // the end of the last output, just before output_of(b)
    while (more_to_read(input)) {
        read_block(b, input, output_is_character_device);
        if (b.size == 0) continue;
        if (!workers_tried && worth_workers(input)) {
            workers_tried = true;
            const run_end end = hand_over_to_workers(blocks, input, output_is_character_device);
            if (end.kind != run_end::no_thread) return end;
        }
        const std::size_t n = held + drop_carriage_returns_and_translate(b);
        const unsigned char* start = output_of(b) - held;
        held = workers_tried ? bytes_past_alignment(written, n) : 0;
        if (held != 0 && !may_hold_back(b, input, output_is_character_device)) held = 0;
        if (const int e = platform::write_output(start, n - held)) return {run_end::write_failed, e};
        written += n - held;
        std::memmove(output_of(b) - held, start + n - held, held);
    }
    if (held != 0)
        if (const int e = platform::write_output(output_of(b) - held, held))
            return {run_end::write_failed, e};
    // What was read before a read error has been written; then the error.
    if (input.error != 0) return {run_end::read_failed, input.error};
    return {run_end::input_ended, 0};
}
}  // namespace

int run_filter() {
    // The keyboard is set up first, so that Ctrl-Z works from the moment the
    // banner invites it.
    platform::start();
    write_error_text(banner);
    if (input_is_output()) return fail(cannot_read_input, same_file_reason);
    static block blocks[pool_buffers];
    const run_end end =
        read_translate_and_write_all(blocks, platform::output_is_character_device());
    if (end.kind == run_end::read_failed) return fail(cannot_read_input, end.error);
    if (end.kind == run_end::write_failed) return fail(cannot_write_output, end.error);
    // A failure can still surface when the output is closed (a full disk on
    // a network file system, say).
    if (const int e = platform::close_output()) return fail(cannot_write_output, e);
    platform::finish();
    return 0;
}
