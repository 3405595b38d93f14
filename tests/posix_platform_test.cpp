// The POSIX layer's threads: a semaphore wait lasts until the post, even
// when signals keep interrupting it (as the keyboard's handlers do), a
// short wait too once it has stopped watching and sleeps, and the
// processor count keeps within what the process may use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <thread>

#include "platform.h"

namespace {
std::atomic<bool> posted{false};

void post_later(void* s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    posted = true;
    platform::semaphore_post(*static_cast<platform::semaphore*>(s));
}

void ignore_signal(int) {}

TEST(PosixThreads, SemaphoreWaitOutlastsInterruptions) {
    struct sigaction act{};
    act.sa_handler = ignore_signal;  // no SA_RESTART: each signal interrupts
    sigemptyset(&act.sa_mask);
    struct sigaction old{};
    sigaction(SIGUSR1, &act, &old);

    platform::semaphore s;
    ASSERT_TRUE(platform::semaphore_init(s, 0));
    posted = false;
    platform::thread poster;
    ASSERT_TRUE(platform::start_thread(poster, post_later, &s));
    const pthread_t waiter = pthread_self();
    std::atomic<bool> waited{false};
    std::thread interrupter([&] {
        while (!waited) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int waited_with = platform::semaphore_wait(s);
    const bool posted_when_wait_returned = posted;
    waited = true;
    interrupter.join();
    platform::join_thread(poster);
    platform::semaphore_destroy(s);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(posted_when_wait_returned);
    EXPECT_EQ(waited_with, 0);
}

// The post comes long after a short wait has stopped watching the
// semaphore, and once before the wait: each wait lasts until its post.
TEST(PosixThreads, ShortWaitLastsUntilThePost) {
    platform::semaphore s;
    ASSERT_TRUE(platform::semaphore_init(s, 0));
    posted = false;
    platform::thread poster;
    ASSERT_TRUE(platform::start_thread(poster, post_later, &s));
    EXPECT_EQ(platform::semaphore_wait_short(s), 0);
    const bool posted_when_wait_returned = posted;
    platform::join_thread(poster);
    EXPECT_EQ(platform::semaphore_post(s), 0);
    EXPECT_EQ(platform::semaphore_wait_short(s), 0);  // posted already: taken at once
    int left = -1;
    sem_getvalue(&s.s, &left);
    platform::semaphore_destroy(s);
    EXPECT_TRUE(posted_when_wait_returned);
    EXPECT_EQ(left, 0);
}

TEST(PosixThreads, ProcessorsWithinTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int on_one = platform::processors_available();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(on_one, 1);
    const int on_all = platform::processors_available();
    EXPECT_GE(on_all, 1);
    EXPECT_LE(on_all, CPU_COUNT(&all));
}
}  // namespace
