// For a test whose fault would be a wait for ever (threads waiting for a
// turn that never comes, an open or a read that blocks): runs f, and ends
// the test program with a line on standard error where it has not returned
// within a minute, which fails the test rather than holding the suite.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

template <typename F>
auto in_time(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(f);
    auto result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "not done within a minute\n");
        std::_Exit(1);
    }
    runner.join();
    return result.get();
}
