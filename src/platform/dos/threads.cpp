// DOS runs one program on one processor with no threads: the driver then
// does all the work itself, block by block.
#include "platform.h"

namespace platform {
int processors_available() { return 1; }
bool start_thread(void (*)(void*), void*) { return false; }
void join_threads() {}
bool semaphore_init(semaphore&, unsigned) { return false; }
void semaphore_destroy(semaphore&) {}
void semaphore_post(semaphore&) {}
void semaphore_wait(semaphore&) {}
void semaphore_wait_short(semaphore&) {}
}  // namespace platform
