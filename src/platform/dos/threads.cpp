// DOS runs one program on one processor with no threads: the driver then
// does all the work itself, block by block.
#include "platform.h"

namespace platform {
int processors_available() { return 1; }
bool start_thread(void (*)(int), int) { return false; }
void join_threads() {}
void semaphore_init(int, unsigned) {}
void semaphore_post(int) {}
void semaphore_wait(int) {}
}  // namespace platform
