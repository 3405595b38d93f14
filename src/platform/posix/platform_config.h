// Sizes for POSIX systems.
#pragma once

#include <cstddef>

namespace platform {
// Input is read, and output handed to the system, in blocks of this size:
// large enough that a system call is rare, small enough to stay in cache.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;
// Threads that translate and write whole blocks while the main thread
// reads. Each block in use touches about 520 KiB, and the pool has one
// more block than workers: three keep the program under 4 MiB (four
// reached 4.2 MiB).
inline constexpr int most_workers = 3;
}  // namespace platform
