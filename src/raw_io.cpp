#include "raw_io.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {
// Blocks until fd is ready for the given events; errors show on the retry.
void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
}  // namespace

ssize_t read_some(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (would_block(errno)) {
            wait_for(fd, POLLIN);
            continue;
        }
        return -1;
    }
}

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
