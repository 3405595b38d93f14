#include "worker_pool.h"

#include <atomic>

namespace {
block* buffers;
int workers;
fill_function fill;
// Whether the first block, read before the workers started, is the last.
bool first_is_last;
// Set in a reading turn once the input has ended: later turns read no more.
bool input_over;
// Set by the worker whose write failed; seen by later writers in their
// turn, and by readers in theirs.
std::atomic<int> write_error{0};

// A worker's turn to read and its turn to write; and the start, posted
// once for each worker when all that could be had have been started.
constexpr int read_turn(int w) { return w; }
constexpr int write_turn(int w) { return platform::most_workers + w; }
constexpr int go = 2 * platform::most_workers;
static_assert(go < platform::most_semaphores, "a semaphore for each turn, and the start");

// Worker w, over and over: in its reading turn it fills its buffer with the
// next block and passes the turn on; it translates the block; in its
// writing turn it writes it and passes that turn on. It ends after writing
// the last block, or at a reading turn once there is nothing more to read.
void work(int w) {
    platform::semaphore_wait(go);
    block& b = buffers[w];
    const int next = (w + 1) % workers;
    // Worker 0 begins with the block the main thread read.
    bool holding = w == 0;
    bool last = holding && first_is_last;
    for (;;) {
        if (!holding) {
            platform::semaphore_wait(read_turn(w));
            const bool reading_done = input_over || write_error != 0;
            if (!reading_done) input_over = last = !fill(b);
            platform::semaphore_post(read_turn(next));
            if (reading_done) return;
        }
        holding = false;
        const std::size_t n = translate(b);
        platform::semaphore_wait(write_turn(w));
        if (write_error == 0 && n != 0) write_error = platform::write_output(b.output, n);
        platform::semaphore_post(write_turn(next));
        if (last) return;
    }
}
}  // namespace

bool run_workers(block* pool, int count, bool more, fill_function fill_next, int& error) {
    buffers = pool;
    fill = fill_next;
    first_is_last = input_over = !more;
    write_error = 0;
    platform::semaphore_init(go, 0);
    int started = 0;
    while (started < count && platform::start_thread(work, started)) ++started;
    if (started == 0) return false;
    // Fewer than asked for is fine: the ring is as large as those started.
    workers = started;
    for (int w = 0; w < started; ++w) {
        // Worker 0 holds the first block, so the first reading turn is the
        // next worker's (its own where it is alone).
        platform::semaphore_init(read_turn(w), w == 1 % started ? 1 : 0);
        platform::semaphore_init(write_turn(w), w == 0 ? 1 : 0);
    }
    for (int w = 0; w < started; ++w) platform::semaphore_post(go);
    platform::join_threads();
    error = write_error;
    return true;
}
