// DOS runs one program on one processor with no threads: the driver then
// does all the work itself, block by block.
#include "dos_calls.h"
#include "platform.h"

namespace platform {
int processors_available() { return 1; }
bool start_thread(thread&, void (*)(void*), void*) { return false; }
void join_thread(thread&) {}
bool semaphore_init(semaphore&, unsigned) { return false; }
void semaphore_destroy(semaphore&) {}
int semaphore_post(semaphore&) { return 0; }
int semaphore_wait(semaphore&) { return 0; }
int semaphore_wait_short(semaphore&) { return 0; }
void end_program(int status) { dos::end_program(status); }
}  // namespace platform
