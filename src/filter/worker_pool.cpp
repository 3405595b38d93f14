#include "worker_pool.h"

#include <atomic>

namespace {
block* blocks;
int workers;
bool stopping;
// Set by the worker whose write failed; read by the main thread while
// later workers may be writing.
std::atomic<int> write_error{0};

// Each worker has three semaphores: its block is ready to translate, it
// may write, its block is free again.
int ready(int w) { return 3 * w; }
int turn(int w) { return 3 * w + 1; }
int free_again(int w) { return 3 * w + 2; }

void work(int w) {
    for (;;) {
        platform::semaphore_wait(ready(w));
        if (stopping) return;
        const std::size_t n = translate(blocks[w]);
        platform::semaphore_wait(turn(w));
        if (write_error == 0) write_error = platform::write_output(blocks[w].output, n);
        platform::semaphore_post(turn((w + 1) % workers));
        platform::semaphore_post(free_again(w));
    }
}
}  // namespace

static_assert(3 * platform::most_workers <= platform::most_semaphores,
              "each worker needs three semaphores");

bool start_workers(block* pool_blocks, int count) {
    blocks = pool_blocks;
    workers = count;
    stopping = false;
    write_error = 0;
    for (int w = 0; w < count; ++w) {
        platform::semaphore_init(ready(w), 0);
        platform::semaphore_init(turn(w), w == 0 ? 1 : 0);
        platform::semaphore_init(free_again(w), w == 0 ? 0 : 1);  // block 0 is being filled
    }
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

void hand_over(int slot) { platform::semaphore_post(ready(slot)); }

int claim(int slot) {
    platform::semaphore_wait(free_again(slot));
    return write_error;
}

int stop_workers(int filling) {
    for (int w = 0; w < workers; ++w)
        if (w != filling) platform::semaphore_wait(free_again(w));
    stopping = true;
    for (int w = 0; w < workers; ++w) platform::semaphore_post(ready(w));
    platform::join_threads();
    return write_error;
}
