#include "worker_pool.h"

#include <atomic>

namespace {
block* buffers;
int workers;
int buffer_count;
long filling;  // the number of the block the main thread is filling
bool stopping;
// Set by the worker whose write failed; read by the main thread while
// later workers may be writing.
std::atomic<int> write_error{0};

// A worker's block is ready to translate; a worker may write; a buffer is
// free to be filled again.
constexpr int ready(int w) { return w; }
constexpr int turn(int w) { return platform::most_workers + w; }
constexpr int free_again(int b) { return 2 * platform::most_workers + b; }
static_assert(free_again(pool_buffers - 1) < platform::most_semaphores,
              "a semaphore for each worker's turn and readiness, and for each buffer");

void work(int w) {
    for (long k = w;; k += workers) {
        platform::semaphore_wait(ready(w));
        if (stopping) return;
        block& b = buffers[k % buffer_count];
        const std::size_t n = translate(b);
        platform::semaphore_wait(turn(w));
        if (write_error == 0) write_error = platform::write_output(b.output, n);
        platform::semaphore_post(turn((w + 1) % workers));
        platform::semaphore_post(free_again(static_cast<int>(k % buffer_count)));
    }
}
}  // namespace

bool start_workers(block* pool, int count) {
    buffers = pool;
    workers = count;
    buffer_count = count + 1;
    filling = 0;
    stopping = false;
    write_error = 0;
    for (int w = 0; w < count; ++w) {
        platform::semaphore_init(ready(w), 0);
        platform::semaphore_init(turn(w), w == 0 ? 1 : 0);
    }
    for (int b = 0; b < buffer_count; ++b) platform::semaphore_init(free_again(b), b == 0 ? 0 : 1);
    for (int w = 0; w < count; ++w) {
        if (platform::start_thread(work, w)) continue;
        // Too few threads would leave blocks unwritten: end those started.
        workers = w;
        stopping = true;
        for (int v = 0; v < w; ++v) platform::semaphore_post(ready(v));
        platform::join_threads();
        return false;
    }
    return true;
}

block* hand_over() {
    platform::semaphore_post(ready(static_cast<int>(filling % workers)));
    ++filling;
    const int next = static_cast<int>(filling % buffer_count);
    platform::semaphore_wait(free_again(next));
    return write_error == 0 ? &buffers[next] : nullptr;
}

int stop_workers() {
    const int held = static_cast<int>(filling % buffer_count);
    for (int b = 0; b < buffer_count; ++b)
        if (b != held) platform::semaphore_wait(free_again(b));
    stopping = true;
    for (int w = 0; w < workers; ++w) platform::semaphore_post(ready(w));
    platform::join_threads();
    return write_error;
}
