// Reads and writes on the standard descriptors: interrupted calls are
// retried, and a descriptor left non-blocking by the parent process is
// waited on rather than treated as failing.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace platform {
namespace {
// Blocks until fd is ready for the given events; errors show on the retry.
void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int write_all(int fd, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(fd, data, n);
        if (put > 0) {
            data += put;
            n -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && would_block(errno)) {
            wait_for(fd, POLLOUT);
        } else {
            return put < 0 ? errno : EIO;
        }
    }
    return 0;
}
}  // namespace

read_result read_input(unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR) continue;
        if (!would_block(errno)) return {0, errno};
        wait_for(STDIN_FILENO, POLLIN);
    }
}

bool input_would_wait() {
    // A file always polls ready; a terminal or pipe with nothing in it does
    // not. The end of a pipe polls ready too, so nothing waits there.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

shared_file input_file_shared_with_output() {
    struct stat in, out;
    if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(in.st_mode) ||
        in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return {false, 0, 0};
    // A position that cannot be told counts as the start.
    const off_t position = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return {true, position > 0 ? static_cast<unsigned long long>(position) : 0,
            static_cast<unsigned long long>(in.st_size)};
}

int write_output(const unsigned char* data, std::size_t n) {
    return write_all(STDOUT_FILENO, data, n);
}

int close_output() {
    // Nothing written and no descriptor at all is not a failure.
    if (close(STDOUT_FILENO) < 0 && errno != EBADF && errno != EINTR) return errno;
    return 0;
}

void write_error_text(const char* text, std::size_t n) {
    // Standard error may be a pipe whose reader has gone: that must cost
    // the message, not the run, while standard output keeps SIGPIPE as it
    // is. So SIGPIPE is held off around the write, and one it raised is
    // taken back before it is let through. Only a write that failed for the
    // reader's going raised one: a SIGPIPE sent from outside meanwhile
    // (kill -PIPE) is let through, and ends the program as it would have.
    // (The one the write raised is the thread's own, which is taken first.)
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const int error = write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text), n);
    sigpending(&pending);
    if (error == EPIPE && !was_pending && sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool output_is_character_device() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

const char* error_text(int error) { return std::strerror(error); }
}  // namespace platform
