#include "fake_platform.h"

#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform.h"
#include "run_filter.h"

namespace {
fake::setup given;
fake::outcome seen;
std::size_t input_pos = 0;
std::size_t read_count = 0;
bool end_reported = false;
std::size_t write_count = 0;
int semaphores_made = 0;
std::mutex lock;  // writes come from worker threads
std::vector<std::thread> threads;
}  // namespace

namespace fake {
void prepare(const setup& s) {
    given = s;
    seen = {};
    input_pos = 0;
    read_count = 0;
    end_reported = false;
    write_count = 0;
    semaphores_made = 0;
}

const outcome& so_far() { return seen; }

outcome run(const setup& s) {
    prepare(s);
    seen.status = run_filter();
    return seen;
}
}  // namespace fake

namespace platform {
void start() { seen.started = true; }
void finish() { seen.finished = true; }

read_result read_input(unsigned char* buffer, std::size_t size) {
    if (end_reported) ++seen.reads_after_end;
    if (given.read_error_after >= 0 && input_pos >= static_cast<std::size_t>(given.read_error_after))
        return {0, EIO};
    std::size_t take = given.reads[read_count++ % given.reads.size()];
    take = std::min({take, size, given.input.size() - input_pos});
    if (given.read_error_after >= 0)
        take = std::min(take, static_cast<std::size_t>(given.read_error_after) - input_pos);
    std::memcpy(buffer, given.input.data() + input_pos, take);
    input_pos += take;
    if (take == 0) end_reported = true;
    const std::lock_guard<std::mutex> hold(lock);
    seen.events.push_back({fake::event::read, take});
    return {take, 0};
}

bool input_would_wait() { return given.input_waits; }

int write_output(const unsigned char* data, std::size_t n) {
    const std::lock_guard<std::mutex> hold(lock);
    seen.events.push_back({fake::event::write, n});
    if (write_count++ == given.failing_write) return ENOSPC;
    if (given.write_error_after >= 0 &&
        seen.output.size() + n > static_cast<std::size_t>(given.write_error_after)) {
        seen.output.append(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(given.write_error_after) - seen.output.size());
        return ENOSPC;
    }
    seen.output.append(reinterpret_cast<const char*>(data), n);
    return 0;
}

int close_output() { return given.close_error; }

void write_error_text(const char* text, std::size_t n) { seen.messages.append(text, n); }

bool output_is_character_device() { return given.character_device; }

const char* error_text(int error) { return std::strerror(error); }

int processors_available() { return given.processors; }

bool start_thread(void (*run)(void* context), void* context) {
    if (seen.threads_started == given.threads_to_be_had) return false;
    ++seen.threads_started;
    threads.emplace_back(run, context);
    return true;
}

void join_threads() {
    for (std::thread& t : threads) t.join();
    threads.clear();
}

bool semaphore_init(semaphore& s, unsigned value) {
    if (semaphores_made == given.semaphores_to_be_had) return false;
    ++semaphores_made;
    s.count = value;
    return true;
}

void semaphore_destroy(semaphore&) {}

void semaphore_post(semaphore& s) {
    {
        const std::lock_guard<std::mutex> hold(s.m);
        ++s.count;
    }
    s.cv.notify_one();
}

void semaphore_wait(semaphore& s) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        ++seen.waits;
    }
    std::unique_lock<std::mutex> hold(s.m);
    s.cv.wait(hold, [&] { return s.count > 0; });
    --s.count;
}

void semaphore_wait_short(semaphore& s) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        seen.events.push_back({fake::event::watch, 0});
    }
    semaphore_wait(s);
}
}  // namespace platform
