#include "fake_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "banner.h"
#include "in_time.h"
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
std::atomic<int> posts{0};
std::mutex lock;  // writes come from worker threads

// Threads that have come to a stop: waiting on a semaphore that no post
// has yet released them from, or ended.
std::mutex stops_lock;
std::condition_variable stops_changed;
int threads_stopped = 0;

void count_stop(int change) {
    {
        const std::lock_guard<std::mutex> hold(stops_lock);
        threads_stopped += change;
    }
    stops_changed.notify_all();
}

// A failing write returns only once every other thread has stopped: each
// worker that can has then read a block and waits to write it, so that a
// write made after the failure, or a read error that follows it, shows on
// every run, not only when the threads happen to be that far.
void wait_for_the_other_threads() {
    std::unique_lock<std::mutex> hold(stops_lock);
    stops_changed.wait(hold, [] { return threads_stopped >= seen.threads_started - 1; });
}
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
    posts = 0;
    threads_stopped = 0;
}

const outcome& so_far() { return seen; }

outcome run(const setup& s) {
    prepare(s);
    seen.status = in_time(run_filter);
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

shared_file input_file_shared_with_output() {
    return {given.one_file, given.input_position, given.file_size};
}

int write_output(const unsigned char* data, std::size_t n) {
    std::unique_lock<std::mutex> hold(lock);
    seen.events.push_back({fake::event::write, n});
    int error = 0;
    if (write_count++ == given.failing_write) {
        error = ENOSPC;
    } else if (given.write_error_after >= 0 &&
               seen.output.size() + n > static_cast<std::size_t>(given.write_error_after)) {
        seen.output.append(reinterpret_cast<const char*>(data),
                           static_cast<std::size_t>(given.write_error_after) - seen.output.size());
        error = ENOSPC;
    } else {
        seen.output.append(reinterpret_cast<const char*>(data), n);
    }
    if (error != 0) {
        hold.unlock();  // the others read in the meantime
        wait_for_the_other_threads();
    }
    return error;
}

int close_output() { return given.close_error; }

void write_error_text(const char* text, std::size_t n) { seen.messages.append(text, n); }

bool output_is_character_device() { return given.character_device; }

const char* error_text(int error) { return std::strerror(error); }

int processors_available() { return given.processors; }

bool start_thread(thread& t, void (*run)(void* context), void* context) {
    ++seen.thread_attempts;
    if (seen.threads_started == given.threads_to_be_had) return false;
    ++seen.threads_started;
    t.t = std::thread([run, context] {
        run(context);
        count_stop(1);
    });
    return true;
}

void join_thread(thread& t) { t.t.join(); }

bool semaphore_init(semaphore& s, unsigned value) {
    ++seen.semaphore_attempts;
    if (semaphores_made == given.semaphores_to_be_had) return false;
    ++semaphores_made;
    s.count = value;
    s.waiting = 0;
    return true;
}

void semaphore_destroy(semaphore&) {}

int semaphore_post(semaphore& s) {
    if (++posts == given.failing_post) return EOVERFLOW;
    {
        const std::lock_guard<std::mutex> hold(s.m);
        ++s.count;
        // A post that releases a waiting thread ends its stop at once, not
        // when it wakes.
        if (s.count <= s.waiting) count_stop(-1);
    }
    s.cv.notify_one();
    return 0;
}

int semaphore_wait(semaphore& s) {
    std::size_t number;
    {
        const std::lock_guard<std::mutex> hold(lock);
        number = ++seen.waits;
    }
    if (number == static_cast<std::size_t>(given.failing_wait)) return EINVAL;
    std::unique_lock<std::mutex> hold(s.m);
    if (s.count > 0) {
        // Taken ahead of a waiter that a post released: that one sleeps on.
        if (s.count <= s.waiting) count_stop(1);
        --s.count;
        return 0;
    }
    ++s.waiting;
    count_stop(1);
    s.cv.wait(hold, [&] { return s.count > 0; });
    --s.waiting;
    --s.count;
    return 0;
}

int semaphore_wait_short(semaphore& s) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        seen.events.push_back({fake::event::watch, 0});
    }
    return semaphore_wait(s);
}

// The program ends here, in a test that runs it in a process of its own:
// its messages go to standard error for the test to see, the banner and
// each CR LF named (standard error may be a text stream), with what became
// of the output.
void end_program(int status) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::string shown = seen.messages;
        if (shown.compare(0, std::strlen(banner), banner) == 0)
            shown.replace(0, std::strlen(banner), "[banner]");
        for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
            shown.replace(at, 2, "[CR LF]");
        const std::string& whole = given.whole_output;
        const bool start = whole.compare(0, seen.output.size(), seen.output) == 0;
        std::fprintf(stderr, "%s[output: %s]\n", shown.c_str(),
                     !start                              ? "not a start of the whole"
                     : seen.output.size() < whole.size() ? "a start of the whole"
                                                         : "whole");
    }
    std::fflush(stderr);
    std::_Exit(status);
}
}  // namespace platform
