#include "worker_pool.h"

#include <atomic>

#include "platform.h"

namespace {
// Everything the workers share, for one run; it lives in run_workers.
// Block k of the run (counted from the first block, which the main thread
// read) goes into buffer k % pool_buffers, which is filled again once block
// k has been written.
struct pool {
    // The fields are in the order that leaves the least padding: the words
    // first, the flags last.
    block* buffers;  // pool_buffers of them, whatever the number of workers
    reading* input;           // used by the holder of the reading turn only
    std::size_t blocks_read;  // the same
    // Blocks written so far (or passed over once a write has failed); for
    // each buffer (below), the size of its block's output and whether that
    // is ready to be written; and whether a thread is writing: one at a
    // time writes every block that is ready, in order.
    std::atomic<std::size_t> blocks_written;
    ending_at_failed_turn end_at_failed_turn;
    // The reading turn: its holder reads the next block, into the next
    // buffer once that has come free, and passes the turn to whichever
    // worker waits for it.
    platform::semaphore reading_turn;
    std::size_t output_size[pool_buffers];
    // Posted, once a block has been written, for the holder of the reading
    // turn where it waits for its buffer to come free.
    platform::semaphore block_written;
    platform::thread threads[pool_buffers];
    // Set by the writer whose write failed; seen by later writers, and by
    // readers in their turn.
    std::atomic<int> write_error;
    bool output_is_character_device;
    // Whether the next reading turn should come soon: the last block read
    // filled its buffer, or more input was there at once. Set in each
    // reading turn; a worker that waits for the turn watches only then.
    std::atomic<bool> turn_soon;
    std::atomic<bool> writing;
    std::atomic<bool> reader_waits;  // for block_written
    std::atomic<bool> turn_failed;
    std::atomic<bool> ready[pool_buffers];
};

// Whether a post or a wait passed its turn (error 0). The first thread
// whose turn fails ends the program there; should another fail as well, it
// ends itself, and the run does not go on without its turns.
bool turn_passed(pool& p, int error) {
    if (error == 0) return true;
    if (!p.turn_failed.exchange(true)) p.end_at_failed_turn(error);
    return false;
}

// Whether the next reading turn should come soon after the one that read
// b: the block filled its buffer, more input is there already, or the
// input is over and the turns only go round to end the workers. Otherwise
// the input is live, and what comes next may be a long while coming.
bool next_turn_soon(const block& b, const reading& r) {
    return !more_to_read(r) || b.size == platform::block_size || !platform::input_would_wait();
}

// Watches for the reading turn where it should come soon, and sleeps
// otherwise: input that is not there yet may be a long while coming.
bool wait_for_reading_turn(pool& p) {
    if (p.turn_soon.load(std::memory_order_relaxed))
        return turn_passed(p, platform::semaphore_wait_short(p.reading_turn));
    return turn_passed(p, platform::semaphore_wait(p.reading_turn));
}

bool pass_reading_turn(pool& p) { return turn_passed(p, platform::semaphore_post(p.reading_turn)); }

// The buffer that block k goes into.
int buffer_of(std::size_t k) {
    return static_cast<int>(k % static_cast<std::size_t>(pool_buffers));
}

// Waits, in the reading turn, until the buffer of block k is free: block
// k - pool_buffers has been written. The writer posts block_written only where it
// sees that the reader waits, which the reader says before it looks
// again; a post it finds on a later wait, from a look that came out well,
// only makes it look once more.
bool wait_for_buffer(pool& p, std::size_t k) {
    const auto free = [&p, k] {
        return k < p.blocks_written.load() + static_cast<std::size_t>(pool_buffers);
    };
    while (!free()) {
        p.reader_waits.store(true);
        if (free()) break;
        if (!turn_passed(p, platform::semaphore_wait(p.block_written))) return false;
    }
    return true;
}

// Writes the blocks that are ready, in the order they were read, for as
// long as the next one is ready. Once a write has failed, or a turn (the
// program then ends), the blocks are passed over unwritten: nothing is
// written after the failure, and every buffer comes free.
bool write_blocks_in_order(pool& p) {
    for (;;) {
        const std::size_t k = p.blocks_written.load(std::memory_order_relaxed);
        const int i = buffer_of(k);
        if (!p.ready[i].load()) return true;
        p.ready[i].store(false, std::memory_order_relaxed);
        if (p.write_error == 0 && !p.turn_failed && p.output_size[i] != 0)
            p.write_error = platform::write_output(p.buffers[i].output, p.output_size[i]);
        p.blocks_written.store(k + 1);
        if (p.reader_waits.exchange(false) &&
            !turn_passed(p, platform::semaphore_post(p.block_written)))
            return false;
    }
}

// Hands the block in buffer i, translated into n bytes, over to be
// written, and writes it, with every block ready after it, unless another
// worker is writing already: that one writes it. No thread waits to write,
// so a block that is ready goes out as soon as the one before it has, with
// no thread to be woken on the way.
bool hand_over_for_writing(pool& p, int i, std::size_t n) {
    p.output_size[i] = n;
    p.ready[i].store(true);
    // A writer that finds the next block not ready stops writing, then
    // looks again: a block made ready in between, by a worker that found
    // it still writing, is not left behind.
    while (!p.writing.exchange(true)) {
        const bool passed = write_blocks_in_order(p);
        p.writing.store(false);
        if (!passed) return false;
        const std::size_t next = p.blocks_written.load();
        if (!p.ready[buffer_of(next)].load()) return true;
    }
    return true;
}

// What a worker holds as it comes to its next block.
enum class holding {
    nothing,       // it waits for the reading turn
    reading_turn,  // the reading turn, kept from the block before, whose input was live
};

// Each worker, over and over: in the reading turn it reads the next block
// into the next buffer, once that is free, and passes the turn on; it
// translates the block and hands it over to be written. It ends at a
// reading turn once there is nothing more to read, or a write has failed;
// or where a turn fails to pass.
//
// Live input (typed lines, a program that writes now and then) comes a
// line at a time, each a block of its own. A worker that reads such a
// block keeps the reading turn: it translates the block, writes it, and
// reads the next itself, as the main thread would alone, since waking
// another worker for each line costs more than the line. It passes the
// turn on once a block fills its buffer or more input is there at once.
void work(void* context) {
    pool& p = *static_cast<pool*>(context);
    holding now = holding::nothing;
    for (;;) {
        if (now == holding::nothing && !wait_for_reading_turn(p)) return;
        if (!more_to_read(*p.input) || p.write_error != 0) {
            pass_reading_turn(p);
            return;
        }
        const std::size_t k = p.blocks_read++;
        if (!wait_for_buffer(p, k)) return;
        if (p.write_error != 0) {  // while it waited
            pass_reading_turn(p);
            return;
        }
        const int i = buffer_of(k);
        block& b = p.buffers[i];
        read_block(b, *p.input, p.output_is_character_device);
        const bool input_is_live = !next_turn_soon(b, *p.input);
        p.turn_soon.store(!input_is_live, std::memory_order_relaxed);
        if (!input_is_live && !pass_reading_turn(p)) return;
        now = input_is_live ? holding::reading_turn : holding::nothing;
        if (!hand_over_for_writing(p, i, drop_carriage_returns_and_translate(b))) return;
    }
}

// Sets up the two semaphores; false, with neither left set up, where the
// system has not enough.
bool set_up_turns(pool& p) {
    if (!platform::semaphore_init(p.reading_turn, 0)) return false;
    if (platform::semaphore_init(p.block_written, 0)) return true;
    platform::semaphore_destroy(p.reading_turn);
    return false;
}
}  // namespace

run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn) {
    if (count > pool_buffers) count = pool_buffers;
    pool p{};  // nothing written, nothing ready, no one writing or waiting
    p.buffers = buffers;
    p.output_is_character_device = output_is_character_device;
    p.input = &input;
    p.blocks_read = 1;  // the first, in buffers[0]
    p.turn_soon = next_turn_soon(buffers[0], input);
    p.end_at_failed_turn = end_at_failed_turn;
    if (!set_up_turns(p)) return {run_end::no_thread, 0};
    int started = 0;
    while (started < count && platform::start_thread(p.threads[started], work, &p)) ++started;
    // Fewer than asked for is fine. No worker looks at the pool before the
    // first turn is given.
    if (started > 0) {
        // The workers read on from the second block while this thread
        // translates the first and hands it over to be written.
        if (pass_reading_turn(p))
            hand_over_for_writing(p, 0, drop_carriage_returns_and_translate(buffers[0]));
        for (int w = 0; w < started; ++w) platform::join_thread(p.threads[w]);
    }
    platform::semaphore_destroy(p.reading_turn);
    platform::semaphore_destroy(p.block_written);
    if (started == 0) return {run_end::no_thread, 0};
    if (p.write_error != 0) return {run_end::write_failed, p.write_error};
    if (input.error != 0) return {run_end::read_failed, input.error};
    return {run_end::input_ended, 0};
}
