// Sizes for the driver under test: a block this small, and odd, puts block
// ends everywhere in a short text, and lets the workers start on one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace platform {
inline constexpr std::size_t block_size = 97;
inline constexpr int most_workers = 3;
// Small, and less than a block's output, so that most writes hold
// something back for the next.
inline constexpr std::size_t write_alignment = 64;

struct thread {
    std::thread t;
};

struct semaphore {
    std::mutex m;
    std::condition_variable cv;
    unsigned count;
    unsigned waiting;  // threads waiting on it
};
}  // namespace platform
