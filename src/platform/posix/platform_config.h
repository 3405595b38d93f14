// Sizes for POSIX systems, and their thread and semaphore.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstddef>

namespace platform {
// Input is read, and output handed to the system, in blocks of this size:
// large enough that a system call is rare, small enough to stay in cache.
inline constexpr std::size_t block_size = std::size_t{256} * 1024;
// Threads that read, translate and write whole blocks, taking turns, one
// block each. Each block in use touches about 520 KiB: four keep the
// program under 4 MiB (about 3.8 MiB at most, with the room for what a
// write holds back; five came to 4.0 without it).
inline constexpr int most_workers = 4;
// A file is written fastest where each write ends at a multiple of this
// size: a run of writes of about 278 KiB, each ending anywhere, took a
// fifth longer on Linux's page cache than the same bytes in writes that
// end at multiples of 32 KiB (larger pieces of cache can be used; 64 KiB
// gained a little more, and took the program past 4 MiB). Where the next
// block is ready, the writer holds back what goes past the last multiple
// and writes it with that block.
inline constexpr std::size_t write_alignment = std::size_t{32} * 1024;

struct thread {
    pthread_t id;
    void (*run)(void* context);
    void* context;
};

struct semaphore {
    sem_t s;
};
}  // namespace platform
