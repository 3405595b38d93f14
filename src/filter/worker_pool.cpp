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
    // Posted a few reading turns before this worker's own, so that a worker
    // asleep is awake and watching when its turn comes.
    platform::semaphore turn_near;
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
    // Whether the next reading turn should come soon: the last block read
    // filled its buffer, or more input was there at once. Set in each
    // reading turn; a worker that waits for its turn watches only then.
    std::atomic<bool> turn_soon;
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

// How many reading turns ahead a worker is woken (turn_near): waking can
// take as long as a reading turn, and watching for one more is cheap.
constexpr int turns_of_notice = 2;

// The worker steps after w in the ring, known once any turn has been given.
worker& ahead_of(const worker& w, int steps) {
    pool& p = *w.ring;
    return p.workers[(w.index + steps) % p.size];
}

bool pass_reading_turn(worker& me) {
    pool& p = *me.ring;
    return turn_passed(p, platform::semaphore_post(ahead_of(me, 1).read_turn)) &&
           turn_passed(p, platform::semaphore_post(ahead_of(me, turns_of_notice + 1).turn_near));
}

bool pass_writing_turn(worker& me) {
    return turn_passed(*me.ring, platform::semaphore_post(ahead_of(me, 1).write_turn));
}

// Whether the next reading turn should come soon after the one that read
// b: the block filled its buffer, more input is there already, or the
// input is over and the turns only go round to end the workers. Otherwise
// the input is live, and what comes next may be a long while coming.
bool next_turn_soon(const block& b, const reading& r) {
    return !more_to_read(r) || b.size == platform::block_size || !platform::input_would_wait();
}

// Sleeps until the reading turn is near, then watches for it where it
// should come soon, and sleeps again otherwise: input that is not there
// yet may be a long while coming.
bool wait_for_reading_turn(worker& me) {
    pool& p = *me.ring;
    if (!turn_passed(p, platform::semaphore_wait(me.turn_near))) return false;
    if (p.turn_soon.load(std::memory_order_relaxed))
        return turn_passed(p, platform::semaphore_wait_short(me.read_turn));
    return turn_passed(p, platform::semaphore_wait(me.read_turn));
}

// A character device (the null device, a terminal) takes a write at once,
// so the writing turn comes within moments of the block before being
// translated, and is watched for; a pipe or a file can hold a write up for
// much longer.
bool wait_for_writing_turn(worker& me) {
    pool& p = *me.ring;
    if (p.output_is_character_device)
        return turn_passed(p, platform::semaphore_wait_short(me.write_turn));
    return turn_passed(p, platform::semaphore_wait(me.write_turn));
}

// Worker w, over and over: in its reading turn it fills its buffer with the
// next block and passes the turn on; it translates the block; in its
// writing turn it writes it and passes that turn on. It ends at a reading
// turn once there is nothing more to read, or a write has failed; or where
// a turn fails to pass.
//
// Live input (typed lines, a program that writes now and then) comes a
// line at a time, each a block of its own. A worker that reads such a
// block keeps both turns: it translates and writes the block and reads the
// next itself, as the main thread would alone, since waking another worker
// for each line costs more than the line. It passes the turns on once a
// block fills its buffer or more input is there at once.
void work(void* context) {
    worker& me = *static_cast<worker*>(context);
    pool& p = *me.ring;
    block& b = p.buffers[me.index];
    // Worker 0 begins with the block the main thread read.
    bool holding = me.index == 0;
    bool keeping_turns = false;  // both turns, from the block before
    for (;;) {
        bool input_is_live = false;
        if (!holding) {
            if (!keeping_turns && !wait_for_reading_turn(me)) return;
            if (!more_to_read(*p.input) || p.write_error != 0) {
                if (pass_reading_turn(me) && keeping_turns) pass_writing_turn(me);
                return;
            }
            read_block(b, *p.input, p.output_is_character_device);
            input_is_live = !next_turn_soon(b, *p.input);
            p.turn_soon.store(!input_is_live, std::memory_order_relaxed);
            if (!input_is_live && !pass_reading_turn(me)) return;
        }
        holding = false;
        const std::size_t n = translate(b);
        if (!keeping_turns && !wait_for_writing_turn(me)) return;
        if (p.write_error == 0 && n != 0) p.write_error = platform::write_output(b.output, n);
        keeping_turns = input_is_live;
        if (!keeping_turns && !pass_writing_turn(me)) return;
    }
}

void destroy_turns(worker& w) {
    platform::semaphore_destroy(w.read_turn);
    platform::semaphore_destroy(w.turn_near);
    platform::semaphore_destroy(w.write_turn);
}

// Sets up the semaphores of the first count workers; false, with none left
// set up, where the system has not enough.
bool set_up_turns(pool& p, int count) {
    for (int w = 0; w < count; ++w) {
        worker& k = p.workers[w];
        if (platform::semaphore_init(k.read_turn, 0)) {
            if (platform::semaphore_init(k.turn_near, 0)) {
                if (platform::semaphore_init(k.write_turn, 0)) continue;
                platform::semaphore_destroy(k.turn_near);
            }
            platform::semaphore_destroy(k.read_turn);
        }
        for (int u = 0; u < w; ++u) destroy_turns(p.workers[u]);
        return false;
    }
    return true;
}
}  // namespace

run_end run_workers(block* buffers, int count, reading& input, bool output_is_character_device,
                    ending_at_failed_turn end_at_failed_turn) {
    if (count > pool_buffers) count = pool_buffers;
    pool p{buffers, 0, &input, output_is_character_device, {0}, {next_turn_soon(buffers[0], input)},
           end_at_failed_turn, {false}, {}};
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
        // next worker's (its own where it is alone), as if worker 0 had
        // passed it; the turns before that would have given notice to the
        // workers after it.
        bool given = true;
        for (int w = 1; given && w <= turns_of_notice; ++w)
            given = turn_passed(p, platform::semaphore_post(p.workers[w % started].turn_near));
        if (given && pass_reading_turn(p.workers[0]))
            turn_passed(p, platform::semaphore_post(p.workers[0].write_turn));
        for (int w = 0; w < started; ++w) platform::join_thread(p.workers[w].thread);
    }
    for (int w = 0; w < count; ++w) destroy_turns(p.workers[w]);
    if (started == 0) return {run_end::no_thread, 0};
    if (p.write_error != 0) return {run_end::write_failed, p.write_error};
    if (input.error != 0) return {run_end::read_failed, input.error};
    return {run_end::input_ended, 0};
}
