// Sizes for Windows, and its thread and semaphore.
#pragma once

#include <cstddef>

namespace platform {
// Input is read, and output handed to the system, in blocks of this size:
// large enough that a system call is rare, small enough to stay in cache.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;
// Threads that read, translate and write whole blocks, taking turns.
inline constexpr int most_workers = 4;
// Each block is written whole: no end of one is held back for the next.
inline constexpr std::size_t write_alignment = 0;

// A thread's handle and what it runs; a semaphore object's handle
// (HANDLE, without all of <windows.h>).
struct thread {
    void* handle;
    void (*run)(void* context);
    void* context;
};

struct semaphore {
    void* handle;
};
}  // namespace platform
