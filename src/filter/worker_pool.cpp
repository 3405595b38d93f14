#include "worker_pool.h"

#include <atomic>

#include "platform.h"

namespace {
struct pool;

struct worker {
    pool* ring;
    int index;
    platform::thread thread;
    platform::semaphore read_turn;
    platform::semaphore write_turn;
};

// Everything the workers share, for one run; it lives in run_workers.
struct pool {
    block* buffers;
    int size;  // workers in the ring
    // Used in reading turns only, so by one worker at a time.
    reading* input;
    bool output_is_character_device;
    // Set by the worker whose write failed; seen by later writers in their
    // turn, and by readers in theirs.
    std::atomic<int> write_error;
    ending_at_failed_turn end_at_failed_turn;
    std::atomic<bool> turn_failed;
    worker workers[pool_buffers];
};

// Whether a post or a wait passed its turn (error 0). The first thread
// whose turn fails ends the program there; should another fail as well, it
// ends itself, and the run does not go on without its turns.
bool turn_passed(pool& p, int error) {
    if (error == 0) return true;
    if (!p.turn_failed.exchange(true)) p.end_at_failed_turn(error);
    return false;
}

// The worker after w in the ring, known once any turn has been given.
worker& next_after(const worker& w) {
    pool& p = *w.ring;
    return p.workers[(w.index + 1) % p.size];
}

// Worker w, over and over: in its reading turn it fills its buffer with the
// next block and passes the turn on; it translates the block; in its
// writing turn it writes it and passes that turn on. It ends at a reading
// turn once there is nothing more to read, or a write has failed; or where
// a turn fails to pass.
void work(void* context) {
    worker& me = *static_cast<worker*>(context);
    pool& p = *me.ring;
    block& b = p.buffers[me.index];
    // Worker 0 begins with the block the main thread read.
    bool holding = me.index == 0;
    for (;;) {
        if (!holding) {
            if (!turn_passed(p, platform::semaphore_wait_short(me.read_turn))) return;
            const bool reading_done = !more_to_read(*p.input) || p.write_error != 0;
            if (!reading_done) read_block(b, *p.input, p.output_is_character_device);
            if (!turn_passed(p, platform::semaphore_post(next_after(me).read_turn))) return;
            if (reading_done) return;
        }
        holding = false;
        const std::size_t n = translate(b);
        if (!turn_passed(p, platform::semaphore_wait(me.write_turn))) return;
        if (p.write_error == 0 && n != 0) p.write_error = platform::write_output(b.output, n);
        if (!turn_passed(p, platform::semaphore_post(next_after(me).write_turn))) return;
    }
}

// Sets up the semaphores of the first count workers; false, with none left
// set up, where the system has not enough.
bool set_up_turns(pool& p, int count) {
    for (int w = 0; w < count; ++w) {
        worker& k = p.workers[w];
        if (platform::semaphore_init(k.read_turn, 0)) {
            if (platform::semaphore_init(k.write_turn, 0)) continue;
            platform::semaphore_destroy(k.read_turn);
        }
        for (int u = 0; u < w; ++u) {
            platform::semaphore_destroy(p.workers[u].read_turn);
            platform::semaphore_destroy(p.workers[u].write_turn);
        }
        return false;
    }
    return true;
}
}  // namespace

run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn) {
    if (count > pool_buffers) count = pool_buffers;
    pool p{buffers, 0, &input, output_is_character_device, {0}, end_at_failed_turn, {false}, {}};
    if (!set_up_turns(p, count)) return {run_end::no_thread, 0};
    int started = 0;
    for (; started < count; ++started) {
        worker& w = p.workers[started];
        w.ring = &p;
        w.index = started;
        if (!platform::start_thread(w.thread, work, &w)) break;
    }
    // Fewer than asked for is fine: the ring is as large as those started.
    // No worker passes a turn before the first turns are given, below.
    p.size = started;
    if (started > 0) {
        // Worker 0 holds the first block, so the first reading turn is the
        // next worker's (its own where it is alone).
        if (turn_passed(p, platform::semaphore_post(p.workers[1 % started].read_turn)))
            turn_passed(p, platform::semaphore_post(p.workers[0].write_turn));
        for (int w = 0; w < started; ++w) platform::join_thread(p.workers[w].thread);
    }
    for (int w = 0; w < count; ++w) {
        platform::semaphore_destroy(p.workers[w].read_turn);
        platform::semaphore_destroy(p.workers[w].write_turn);
    }
    if (started == 0) return {run_end::no_thread, 0};
    if (p.write_error != 0) return {run_end::write_failed, p.write_error};
    if (input.error != 0) return {run_end::read_failed, input.error};
    return {run_end::input_ended, 0};
}
