#include "fake_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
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
// Whether a message has followed the banner (a failure, said as the
// program ends), and the writes begun after it: none may be, since a
// thread that fails writes its message once the others know not to write.
std::atomic<bool> failure_said{false};
std::atomic<int> writes_after_failure_said{0};

// Threads that have come to a stop: waiting on a semaphore that no post
// has yet released them from, or ended.
std::mutex stops_lock;
std::condition_variable stops_changed;
int threads_stopped = 0;

// Random pauses, where the setup asks for them: each thread draws from a
// generator of its own, seeded from the run's seed.
std::atomic<unsigned> jitter_streams{0};

// What a pause is made at: a write, or a post or wait of a turn, come out
// of the call, may meet one of the other kind (see meet); a read may not.
enum class call_kind { read = 0, write = 1, turn = 2 };

// Holds a thread come out of a write until a thread comes out of a turn,
// or the other way round, for 20 us at most, and lets both go on at once:
// the few atomic steps the pool takes after each then fall against one
// another at the grain of a cache line, which pauses alone would reach
// only once in many thousand runs.
std::atomic<int> kind_waiting{0};

void meet(call_kind kind) {
    const int mine = static_cast<int>(kind), other = 3 - mine;
    int found = 0;
    if (kind_waiting.compare_exchange_strong(found, mine)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (kind_waiting.load() == mine)
            if (std::chrono::steady_clock::now() >= until &&
                kind_waiting.compare_exchange_strong(found = mine, 0))
                return;
    } else if (found == other) {
        kind_waiting.compare_exchange_strong(found, 0);  // the one that waits goes on
    }
}

// Nothing, a meeting (after a write or a turn), a spin of up to 2 us, a
// yield, or a sleep of up to 50 us.
void pause_at_random(call_kind kind, bool after) {
    if (given.jitter == 0) return;
    thread_local std::minstd_rand rng;
    thread_local unsigned seeded_for = 0;
    if (seeded_for != given.jitter) {
        rng.seed(given.jitter * 7919u + ++jitter_streams);
        seeded_for = given.jitter;
    }
    const unsigned draw = static_cast<unsigned>(rng() % 100);
    if (draw < 30) return;
    if (draw < 60) {
        if (after && kind != call_kind::read) meet(kind);
        return;
    }
    if (draw < 80) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::nanoseconds(rng() % 2000);
        while (std::chrono::steady_clock::now() < until) {
        }
        return;
    }
    if (draw < 90) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
}

// Pauses before and after the call that it is made for.
struct paused_call {
    explicit paused_call(call_kind k) : kind(k) { pause_at_random(kind, false); }
    ~paused_call() { pause_at_random(kind, true); }
    paused_call(const paused_call&) = delete;
    paused_call& operator=(const paused_call&) = delete;
    call_kind kind;
};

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
    failure_said = false;
    writes_after_failure_said = 0;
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
    const paused_call pause(call_kind::read);
    if (end_reported) ++seen.reads_after_end;
    if (given.read_error_after >= 0 &&
        input_pos >= static_cast<std::size_t>(given.read_error_after))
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
    if (failure_said) ++writes_after_failure_said;
    const paused_call pause(call_kind::write);
    if (given.write_us != 0) {
        // A sleep, and yields until the time is up: a short sleep may come
        // back at once (so it does on Windows).
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(given.write_us);
        std::this_thread::sleep_for(std::chrono::microseconds(given.write_us));
        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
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

void write_error_text(const char* text, std::size_t n) {
    if (!seen.messages.empty()) failure_said = true;
    seen.messages.append(text, n);
}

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
    const paused_call pause(call_kind::turn);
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
    const paused_call pause(call_kind::turn);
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
        // A start of the whole output, the whole itself included: a failed
        // wait leaves the turn to the others, and where the failing thread
        // is held up before it says so (under an emulator, one run in ten
        // or twenty), they may write the rest first. No write may begin
        // once the failure is said.
        const std::string& whole = given.whole_output;
        const bool start = whole.compare(0, seen.output.size(), seen.output) == 0;
        std::fprintf(stderr, "%s[output: %s]\n", shown.c_str(),
                     !start                        ? "not a start of the whole"
                     : writes_after_failure_said > 0 ? "written to after the failure was said"
                                                   : "a start of the whole");
    }
    std::fflush(stderr);
    std::_Exit(status);
}
}  // namespace platform
