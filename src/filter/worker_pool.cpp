#include "worker_pool.h"

#include <atomic>
#include <cstring>

#include "platform.h"

namespace {
// Everything the workers share, for one run; it lives in run_workers.
// Block k of the run (counted from the first block, which the main thread
// read) has slot k % pool_buffers, free again once block k has been
// written; the slot names the buffer that holds the block. The fields are
// in three groups, each on cache lines of its own: what the holder of the
// reading turn uses, the turn itself (watched by the workers that wait for
// it), and what the writing uses; a worker that watches for its turn then
// does not take the lines the writer is working on from under it. Within
// each group the words come first, the flags last: the least padding.
struct pool {
    // The holder of the reading turn uses these (and the first three are
    // set before the run).
    struct alignas(64) reading_side {
        block* buffers;  // pool_buffers of them, whatever the number of workers
        reading* input;
        ending_at_failed_turn end_at_failed_turn;
        std::size_t blocks_read;
        std::size_t slots_to_wake_for;  // slots_to_wake_for(count)
        // For each slot, the buffer that holds its block: set as the block
        // is read, and looked up by the writer.
        int buffer_in_slot[pool_buffers];
        // Posted, once a block has been written, for the holder of the
        // reading turn where it waits for a slot to come free.
        platform::semaphore block_written;
        bool output_is_character_device;
    } r;
    // The reading turn: its holder reads the next block, into a free
    // buffer once the block's slot has come free, and passes the turn to
    // whichever worker waits for it. Whether it should come soon: the last
    // block read filled its buffer, or more input was there at once; a
    // worker that waits for the turn watches only then.
    struct alignas(64) turn_side {
        platform::semaphore reading_turn;
        std::atomic<bool> turn_soon;
    } t;
    // Blocks written so far (or passed over once a write has failed); for
    // each slot, the size of its block's output, the bytes of the block
    // before's output held back to go with it, and whether it is ready to
    // be written; the bytes written so far; and whether a thread is
    // writing: one at a time writes every block that is ready, in order.
    struct alignas(64) writing_side {
        std::atomic<std::size_t> blocks_written;
        // Where the reader waits: the blocks written once it should wake.
        std::atomic<std::size_t> wake_reader_at;
        std::size_t output_size[pool_buffers];
        std::size_t held_back[pool_buffers];
        std::size_t bytes_written;  // by the writer only
        // Set by the writer whose write failed; seen by later writers,
        // and by readers in their turn.
        std::atomic<int> write_error;
        std::atomic<bool> ready[pool_buffers];
        std::atomic<bool> writing;
        std::atomic<bool> reader_waits;  // for block_written
        std::atomic<bool> turn_failed;
    } w;
    platform::thread threads[pool_buffers];
};

// Whether a post or a wait passed its turn (error 0). The first thread
// whose turn fails ends the program there; should another fail as well, it
// ends itself, and the run does not go on without its turns.
bool turn_passed(pool& p, int error) {
    if (error == 0) return true;
    if (!p.w.turn_failed.exchange(true)) p.r.end_at_failed_turn(error);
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
    if (p.t.turn_soon.load(std::memory_order_relaxed))
        return turn_passed(p, platform::semaphore_wait_short(p.t.reading_turn));
    return turn_passed(p, platform::semaphore_wait(p.t.reading_turn));
}

bool pass_reading_turn(pool& p) { return turn_passed(p, platform::semaphore_post(p.t.reading_turn)); }

// The slot of block k.
int slot_of(std::size_t k) {
    return static_cast<int>(k % static_cast<std::size_t>(pool_buffers));
}

// How many slots must be free before the holder of the reading turn,
// asleep until one is, is woken, for count workers. With three workers
// and more, two: the writer posts half as often then, and each post wakes
// a sleeping thread, 5 to 15 us of system call on the writer's way to its
// next write (10 ms in all, for 256 MiB on four processors); the reader,
// woken, reads into the first slot, and the turn's next holder finds the
// second free. With two workers, one: the posts cost little there, and a
// pipe's writer, left with fewer blocks ready, went 10 % slower. The
// blocks it waits for are all read, so they are written without it.
std::size_t slots_to_wake_for(int count) { return count > 2 && pool_buffers > 2 ? 2 : 1; }

// Waits, in the reading turn, until the slot of block k is free: block
// k - pool_buffers has been written. The writer posts block_written only
// where it sees that the reader waits, which the reader says before it
// looks again, and once the blocks it waits for are written; a post it
// finds on a later wait, from a look that came out well, only makes it
// look once more.
bool wait_for_slot(pool& p, std::size_t k) {
    const auto free = [&p, k] {
        return k < p.w.blocks_written.load() + static_cast<std::size_t>(pool_buffers);
    };
    while (!free()) {
        p.w.wake_reader_at.store(k + p.r.slots_to_wake_for - pool_buffers);
        p.w.reader_waits.store(true);
        if (free()) break;
        if (!turn_passed(p, platform::semaphore_wait(p.r.block_written))) return false;
    }
    return true;
}

// Takes a free buffer for block k, in the reading turn once the block's
// slot is free: a buffer is free unless a block not yet written holds it,
// and of those there are fewer than pool_buffers. It takes the one this
// worker read into last where that is free, since its processor's cache
// still has its lines; otherwise the first free one. (A buffer that each
// block hands on to another worker moved between processors each time,
// which cost the read to /dev/null a seventh of its speed on four.)
int take_free_buffer(pool& p, std::size_t k, int last) {
    unsigned held = 0;  // bit i: buffers[i] holds a block not yet written
    for (std::size_t j = p.w.blocks_written.load(); j < k; ++j)
        held |= 1U << p.r.buffer_in_slot[slot_of(j)];
    int i = 0;
    if (last >= 0 && (held >> last & 1U) == 0)
        i = last;
    else
        while ((held >> i & 1U) != 0) ++i;
    p.r.buffer_in_slot[slot_of(k)] = i;
    return i;
}

// Where the block after the one to be written is ready, the n bytes from
// start held back for it: those past the last multiple of
// write_alignment, which the writer moves to the room before that block's
// output, and writes with it at once. Nothing is held back where the
// output is a character device (a terminal, whose reader watches), nor
// where no block is ready after it, so that nothing read waits to be
// written while the input is awaited.
std::size_t hold_back_for_next(pool& p, std::size_t k, const unsigned char* start, std::size_t n) {
    const int next = slot_of(k + 1);
    if (p.r.output_is_character_device || !p.w.ready[next].load())
        return 0;
    const std::size_t tail = bytes_past_alignment(p.w.bytes_written, n);
    if (tail == 0) return 0;
    unsigned char* room = output_of(p.r.buffers[p.r.buffer_in_slot[next]]);
    std::memcpy(room - tail, start + n - tail, tail);
    p.w.held_back[next] = tail;
    return tail;
}

// Writes the blocks that are ready, in the order they were read, for as
// long as the next one is ready. Once a write has failed, or a turn (the
// program then ends), the blocks are passed over unwritten: nothing is
// written after the failure, and every buffer comes free.
bool write_blocks_in_order(pool& p) {
    for (;;) {
        const std::size_t k = p.w.blocks_written.load(std::memory_order_relaxed);
        const int slot = slot_of(k);
        if (!p.w.ready[slot].load()) return true;
        p.w.ready[slot].store(false, std::memory_order_relaxed);
        // The block's output, after what was held back for it.
        const unsigned char* start =
            output_of(p.r.buffers[p.r.buffer_in_slot[slot]]) - p.w.held_back[slot];
        std::size_t n = p.w.held_back[slot] + p.w.output_size[slot];
        p.w.held_back[slot] = 0;
        n -= hold_back_for_next(p, k, start, n);
        if (p.w.write_error == 0 && !p.w.turn_failed && n != 0)
            p.w.write_error = platform::write_output(start, n);
        p.w.bytes_written += n;
        p.w.blocks_written.store(k + 1);
        if (k + 1 >= p.w.wake_reader_at.load() && p.w.reader_waits.exchange(false) &&
            !turn_passed(p, platform::semaphore_post(p.r.block_written)))
            return false;
    }
}

// Hands block k, translated into n bytes, over to be written, and writes
// it, with every block ready after it, unless another worker is writing
// already: that one writes it. No thread waits to write,
// so a block that is ready goes out as soon as the one before it has, with
// no thread to be woken on the way.
bool hand_over_for_writing(pool& p, std::size_t k, std::size_t n) {
    const int slot = slot_of(k);
    p.w.output_size[slot] = n;
    p.w.ready[slot].store(true);
    // A writer that finds the next block not ready stops writing, then
    // looks again: a block made ready in between, by a worker that found
    // it still writing, is not left behind.
    while (!p.w.writing.exchange(true)) {
        const bool passed = write_blocks_in_order(p);
        p.w.writing.store(false);
        if (!passed) return false;
        const std::size_t next = p.w.blocks_written.load();
        if (!p.w.ready[slot_of(next)].load()) return true;
    }
    return true;
}

// What a worker holds as it comes to its next block.
enum class holding {
    nothing,       // it waits for the reading turn
    reading_turn,  // the reading turn, kept from the block before, whose input was live
};

// Each worker, over and over: in the reading turn it reads the next block
// into a free buffer, once the block's slot is free, and passes the turn
// on; it translates the block and hands it over to be written. It ends at
// a reading turn once there is nothing more to read, or a write has
// failed; or where a turn fails to pass.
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
    int last_buffer = -1;  // none yet
    for (;;) {
        if (now == holding::nothing && !wait_for_reading_turn(p)) return;
        if (!more_to_read(*p.r.input) || p.w.write_error != 0) {
            pass_reading_turn(p);
            return;
        }
        const std::size_t k = p.r.blocks_read++;
        if (!wait_for_slot(p, k)) return;
        if (p.w.write_error != 0) {  // while it waited
            pass_reading_turn(p);
            return;
        }
        last_buffer = take_free_buffer(p, k, last_buffer);
        block& b = p.r.buffers[last_buffer];
        read_block(b, *p.r.input, p.r.output_is_character_device);
        const bool input_is_live = !next_turn_soon(b, *p.r.input);
        p.t.turn_soon.store(!input_is_live, std::memory_order_relaxed);
        if (!input_is_live && !pass_reading_turn(p)) return;
        now = input_is_live ? holding::reading_turn : holding::nothing;
        if (!hand_over_for_writing(p, k, drop_carriage_returns_and_translate(b))) return;
    }
}

// Sets up the two semaphores; false, with neither left set up, where the
// system has not enough.
bool set_up_turns(pool& p) {
    if (!platform::semaphore_init(p.t.reading_turn, 0)) return false;
    if (platform::semaphore_init(p.r.block_written, 0)) return true;
    platform::semaphore_destroy(p.t.reading_turn);
    return false;
}
}  // namespace

run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn) {
    if (count > pool_buffers) count = pool_buffers;
    pool p{};  // nothing written, nothing ready, no one writing or waiting; block 0 in buffer 0
    p.r.buffers = buffers;
    p.r.output_is_character_device = output_is_character_device;
    p.r.input = &input;
    p.r.blocks_read = 1;  // the first, in buffers[0]
    p.r.slots_to_wake_for = slots_to_wake_for(count);
    p.r.end_at_failed_turn = end_at_failed_turn;
    p.t.turn_soon = next_turn_soon(buffers[0], input);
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
    platform::semaphore_destroy(p.t.reading_turn);
    platform::semaphore_destroy(p.r.block_written);
    if (started == 0) return {run_end::no_thread, 0};
    if (p.w.write_error != 0) return {run_end::write_failed, p.w.write_error};
    if (input.error != 0) return {run_end::read_failed, input.error};
    return {run_end::input_ended, 0};
}
