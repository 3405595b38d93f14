// Sizes for POSIX systems.
#pragma once

#include <cstddef>

namespace platform {
// Input is read, and output handed to the system, in blocks of this size:
// large enough that a system call is rare, small enough to stay in cache.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;
// Threads that translate and write whole blocks while the main thread
// reads. Each touches a block of input and one of output, about 520 KiB:
// four keep the program under 4 MiB, and six were no faster through a pipe
// or to a file.
inline constexpr int most_workers = 4;
}  // namespace platform
