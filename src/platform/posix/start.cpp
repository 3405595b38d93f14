// What the program changes in its surroundings for the run, and puts back.
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keyboard.h"
#include "platform.h"

namespace platform {
namespace {
// A pipe that holds two blocks lets the reader at the other end drain one
// block while the next is written, instead of the two sides taking turns.
// (Four blocks were slower on two processors.) Where the system refuses,
// the pipe stays as it was.
void widen_output_pipe() {
#ifdef F_SETPIPE_SZ
    constexpr int wanted = 2 * static_cast<int>(block_size);
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) &&
        fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < wanted)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, wanted);
#endif
}
}  // namespace

void start() {
    // Past a file size limit, a write should fail and be reported like any
    // other write error, not end the program before it can say so.
    signal(SIGXFSZ, SIG_IGN);
    take_keyboard();
    widen_output_pipe();
}

void finish() { release_keyboard(); }
}  // namespace platform
