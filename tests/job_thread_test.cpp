// The thread the program hands jobs to: jobs run one at a time and in
// order, and a wait lasts until the job is done, even when signals keep
// interrupting it (as the keyboard's handlers do).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>

#include "job_thread.h"

namespace {
void append(void* owner, void* item) {
    auto& seen = *static_cast<std::vector<int>*>(owner);
    seen.push_back(*static_cast<int*>(item));
}

TEST(JobThread, RunsJobsOneAtATimeInOrder) {
    std::vector<int> seen;
    int items[100];
    {
        job_thread thread;
        ASSERT_TRUE(thread.launch());
        for (int i = 0; i < 100; ++i) {
            items[i] = i;
            thread.start(append, &seen, &items[i]);
        }
        thread.wait();
        EXPECT_FALSE(thread.busy());
        EXPECT_EQ(seen.size(), 100u);
    }
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

std::atomic<bool> job_finished{false};

void slow_job(void*, void*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job_finished = true;
}

extern "C" void ignore_signal(int) {}

TEST(JobThread, WaitOutlastsInterruptions) {
    struct sigaction act{};
    act.sa_handler = ignore_signal;  // no SA_RESTART: each signal interrupts
    sigemptyset(&act.sa_mask);
    struct sigaction old{};
    sigaction(SIGUSR1, &act, &old);

    job_thread thread;
    ASSERT_TRUE(thread.launch());
    job_finished = false;
    thread.start(slow_job, nullptr, nullptr);
    EXPECT_TRUE(thread.busy());
    const pthread_t waiter = pthread_self();
    std::atomic<bool> waited{false};
    std::thread interrupter([&] {
        while (!waited) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    thread.wait();
    const bool finished_when_wait_returned = job_finished;
    waited = true;
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(finished_when_wait_returned);
}
}  // namespace
