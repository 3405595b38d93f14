// Sizes for MS-DOS. A .COM program has one 64 KiB segment for its code, its
// data and its stack; a block holds its input and its output, about three
// times its size, which leaves room for the rest.
#pragma once

#include <cstddef>

namespace platform {
inline constexpr std::size_t block_size = std::size_t{12} * 1024;
// No threads: the one block is read, translated and written in turn.
inline constexpr int most_workers = 0;
// Each block is written whole.
inline constexpr std::size_t write_alignment = 0;

// None to be had (start_thread and semaphore_init say so).
struct thread {};
struct semaphore {};
}  // namespace platform
