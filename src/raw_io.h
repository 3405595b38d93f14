// Whole reads and writes on file descriptors, as the driver needs them:
// interrupted calls are retried, and a descriptor left non-blocking by the
// parent process is waited on rather than treated as failing.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Reads up to size bytes. Returns the count, 0 at end of input, or -1 with
// errno set on a real error.
ssize_t read_some(int fd, unsigned char* buffer, std::size_t size);

// Writes all n bytes. Returns 0, or the errno of the failure.
int write_all(int fd, const unsigned char* data, std::size_t n);
