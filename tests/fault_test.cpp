// The program under the faults a real system brings: slow and non-blocking
// input, interrupted and short reads and writes, a full disk part-way, huge
// inputs, and every byte value in every place. Each run is checked against
// the plain model of the rules in model.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "model.h"
#include "run_program.h"

extern char** environ;

namespace {
std::string mixed_text() {
    std::ifstream f(VERLIX_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string text = s.str();
    // CR LF lines, capitals, zero bytes and high bytes among the prose.
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::mt19937 rng(11);
    std::string noise(4000, ' ');
    for (char& c : noise) {
        const auto b = static_cast<unsigned char>(rng() % 256);
        c = static_cast<char>(b == 26 ? 'x' : b);  // no Ctrl-Z: it would end the input
    }
    std::string all = text + upper + crlf + noise + text;
    while (all.size() < 200000) all += all;
    return all;
}

TEST(Faults, SlowWriterGivesTheSameBytesAsAFile) {
    const std::string in = mixed_text();
    const run_result r = run_verlix(run_options{}.text(in).slowly());
    EXPECT_TRUE(r.exited(0));
    EXPECT_TRUE(r.out == model::translate(in));
}

TEST(Faults, NonBlockingInputIsWaitedOn) {
    const std::string in = mixed_text();
    const run_result r = run_verlix(run_options{}.text(in).slowly().nonblocking());
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_TRUE(r.out == model::translate(in));
    EXPECT_EQ(r.err, expected_banner());
}

// Output to a pipe that the reader's side left non-blocking, read more
// slowly than it is written: a write that would block is waited out, not
// reported, with workers and without.
TEST(Faults, NonBlockingOutputReadSlowlyIsWaitedOn) {
    std::string in;
    while (in.size() < 1500000) in += mixed_text();
    const std::string expected = model::translate(in);
    for (const bool one_processor : {false, true}) {
        run_options options = run_options{}.text(in).to_slow_nonblocking_pipe();
        if (one_processor) options.on_one_processor();
        const run_result r = run_verlix(options);
        EXPECT_TRUE(r.exited(0)) << r.err;
        EXPECT_EQ(r.out.size(), expected.size());
        EXPECT_TRUE(r.out == expected);
        EXPECT_EQ(r.err, expected_banner());
    }
}

TEST(Faults, StoppedAndContinuedWhileReadingAndWriting) {
    const std::string in = mixed_text();
    const run_result r = run_verlix(
        run_options{}.text(in).slowly().to(output_kind::pipe).stopped_and_continued());
    EXPECT_TRUE(r.exited(0));
    EXPECT_TRUE(r.out == model::translate(in));
    EXPECT_EQ(r.err, expected_banner());
}

std::string megabytes_of_mixed_text() {
    std::string in;
    while (in.size() < 3000000) in += mixed_text();
    return in;
}

// With workers, and the plain loop without them (one processor, or no
// thread to be had): the model's bytes for every kind of stream.
struct worker_setting {
    const char* name;
    bool one_processor;
    const char* faults;  // for the fault shim, if any
};
void PrintTo(const worker_setting& p, std::ostream* os) { *os << p.name; }


class ManyMegabytes : public testing::TestWithParam<worker_setting> {};

TEST_P(ManyMegabytes, TheModelsBytesWithAndWithoutWorkers) {
    const std::string in = megabytes_of_mixed_text();
    const std::string expected = model::translate(in);
    for (const auto from : {input_kind::file, input_kind::pipe}) {
        for (const auto to : {output_kind::file, output_kind::pipe}) {
            run_options options = run_options{}.text(in).from(from).to(to);
            if (GetParam().one_processor) options.on_one_processor();
            if (GetParam().faults)
                options.with_env(std::string("LD_PRELOAD=") + VERLIX_FAULT_SHIM)
                    .with_env(std::string("VERLIX_FAULTS=") + GetParam().faults);
            const run_result r = run_verlix(options);
            EXPECT_TRUE(r.exited(0)) << r.err;
            EXPECT_EQ(r.out.size(), expected.size());
            EXPECT_TRUE(r.out == expected);
            EXPECT_EQ(r.err, expected_banner());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ManyMegabytes,
                         testing::Values(worker_setting{"Workers", false, nullptr},
                                         worker_setting{"OneProcessor", true, nullptr},
                                         worker_setting{"NoThreadToBeHad", false, "nothread"},
                                         worker_setting{"NoSemaphoreToBeHad", false, "nosem"}),
                         [](const auto& info) { return std::string(info.param.name); });

class InjectedFaults : public testing::TestWithParam<const char*> {};

// Over two blocks, so that workers take part.
TEST_P(InjectedFaults, NothingLostOrDoubled) {
    const std::string in = mixed_text() + mixed_text() + mixed_text();
    for (const auto kind : {input_kind::file, input_kind::pipe}) {
        const run_result r = run_verlix(run_options{}
                                            .text(in)
                                            .from(kind)
                                            .with_env(std::string("LD_PRELOAD=") + VERLIX_FAULT_SHIM)
                                            .with_env(std::string("VERLIX_FAULTS=") + GetParam()));
        EXPECT_TRUE(r.exited(0)) << r.err;
        EXPECT_EQ(r.out.size(), model::translate(in).size());
        EXPECT_TRUE(r.out == model::translate(in));
        EXPECT_EQ(r.err, expected_banner());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InjectedFaults,
                         testing::Values("eintr", "eagain", "short", "eintr,short"));

// A semaphore that fails to pass a turn between the workers (which the
// system does not do to a semaphore set up right): the program ends at once
// with a message, rather than wait for ever, and what it wrote is a start
// of the right output.
TEST(Faults, AFailedTurnEndsTheProgramWithAMessage) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the shim hides the turns from the thread sanitizer";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the shim hides the turns from the thread sanitizer";
#endif
#endif
    cpu_set_t ours;
    ASSERT_EQ(sched_getaffinity(0, sizeof ours, &ours), 0);
    if (CPU_COUNT(&ours) < 2) GTEST_SKIP() << "one processor: no workers, no turns";
    const std::string in = megabytes_of_mixed_text();
    const run_result r = run_verlix(run_options{}
                                        .text(in)
                                        .with_env(std::string("LD_PRELOAD=") +
                                                  VERLIX_TURN_FAULT_SHIM));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() +
                         "verlix: cannot pass a turn between threads: Value too large for "
                         "defined data type\r\n");
    EXPECT_LT(r.out.size(), model::translate(in).size());
    EXPECT_TRUE(model::translate(in).compare(0, r.out.size(), r.out) == 0);
}

// SIGPIPE sent from outside (kill -PIPE) just as the banner has been
// written, while the program holds the signal off around that write: it is
// not taken for one the write raised, and ends the program.
TEST(Faults, ASigpipeSentAsTheBannerIsWrittenEndsTheProgram) {
    char err_name[] = "/tmp/verlix-sigpipe-XXXXXX";
    const int err_fd = mkstemp(err_name);
    ASSERT_GE(err_fd, 0);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], 0);
        close(input[0]);
        close(input[1]);
        dup2(open("/dev/null", O_WRONLY), 1);
        dup2(err_fd, 2);
        signal(SIGPIPE, SIG_DFL);
        setenv("LD_PRELOAD", VERLIX_FAULT_SHIM, 1);
        setenv("VERLIX_FAULTS", "slowerr", 1);
        execl(verlix_path(), verlix_path(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(err_fd);
    const auto written = [&] {
        std::ifstream f(err_name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str() == expected_banner();
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!written() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(written()) << "no banner";
    kill(pid, SIGPIPE);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            close(input[1]);  // a program that took the signal for its own ends here
            input[1] = -1;
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (input[1] >= 0) close(input[1]);
    unlink(err_name);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

// A read error with blocks still being translated and written: everything
// read before it goes out, then the error is reported.
TEST(Faults, ReadErrorPartWayThroughALongInput) {
    const std::string in = megabytes_of_mixed_text();
    // Some of these leave a short last read held back, others none.
    for (const std::size_t before_error : {1000, 300000, 1234567}) {
        for (const auto to : {output_kind::file, output_kind::pipe}) {
            const run_result r = run_verlix(
                run_options{}
                    .text(in)
                    .to(to)
                    .with_env(std::string("LD_PRELOAD=") + VERLIX_FAULT_SHIM)
                    .with_env("VERLIX_FAULTS=eio")
                    .with_env("VERLIX_EIO_AFTER=" + std::to_string(before_error)));
            EXPECT_TRUE(r.exited(1));
            EXPECT_EQ(r.err, expected_banner() +
                                 "verlix: cannot read standard input: Input/output error\r\n");
            EXPECT_TRUE(r.out == model::translate(in.substr(0, before_error))) << before_error;
        }
    }
}

// A failure that shows only when standard output is closed (a network file
// system's late write error) is a write error like any other, after the
// whole translation has gone out.
TEST(Faults, AFailureShownOnlyAtCloseIsReported) {
    for (const std::string& in : {std::string("hand\n"), megabytes_of_mixed_text()}) {
        const run_result r = run_verlix(run_options{}
                                            .text(in)
                                            .to(output_kind::file)
                                            .with_env(std::string("LD_PRELOAD=") + VERLIX_FAULT_SHIM)
                                            .with_env("VERLIX_FAULTS=closefail"));
        EXPECT_TRUE(r.exited(1));
        EXPECT_EQ(r.err, expected_banner() +
                             "verlix: cannot write standard output: Input/output error\r\n");
        EXPECT_TRUE(r.out == model::translate(in));
    }
}

// A Ctrl-Z far into a long input ends it there, in the middle of a block,
// while workers have blocks before it.
TEST(Faults, CtrlZFarIntoALongInput) {
    std::string in = megabytes_of_mixed_text();
    in[2000001] = '\x1a';
    const run_result r = run_verlix(run_options{}.text(in).to(output_kind::pipe));
    EXPECT_TRUE(r.exited(0));
    EXPECT_TRUE(r.out == model::translate(in));
    EXPECT_EQ(r.out.size(), model::translate(in.substr(0, 2000001)).size());
}

TEST(Faults, FileSizeLimitPartWay) {
    std::string in;
    while (in.size() < 1000000) in += mixed_text();
    const run_result r = run_verlix(run_options{}.text(in).size_limit(100000));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() + "verlix: cannot write standard output: File too large\r\n");
    // What did reach the file is exactly the start of the right output.
    EXPECT_EQ(r.out.size(), 100000u);
    EXPECT_TRUE(model::translate(in).compare(0, r.out.size(), r.out) == 0);
}

// Each byte value before, inside and after words, and at the end.
TEST(Faults, EveryByteValueInEveryPlace) {
    for (int b = 0; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        const std::string in = "nd" + c + " n" + c + "d " + c + "nd " + "x" + c + "\nLL" + c +
                               "rl" + c + c + "wn." + c;
        const run_result r = run_verlix(run_options{}.text(in));
        EXPECT_TRUE(r.exited(0));
        EXPECT_EQ(r.out, model::translate(in)) << "byte " << b;
    }
}

// Runs verlix with a generated input streamed through a pipe and returns
// the checksum of its output; the model's checksum and the program's peak
// memory come back too. posix_spawn keeps the peak memory the program's own.
struct big_run {
    std::uint64_t out_hash = 0, model_hash = 0;
    std::size_t out_size = 0, model_size = 0;
    long peak_kib = 0;
    int status = -1;
};

// The high-water mark of a running process's resident memory. (The figure
// wait4 gives counts the memory of the parent that started it, too.)
long resident_peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::uint64_t fnv(std::uint64_t h, std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

big_run stream_through(const std::string& block, std::size_t repeats) {
    int in_pipe[2], out_pipe[2];
    EXPECT_EQ(pipe(in_pipe), 0);
    EXPECT_EQ(pipe(out_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    char* argv[] = {const_cast<char*>(verlix_path()), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, verlix_path(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);

    big_run result;
    result.out_hash = result.model_hash = 0xcbf29ce484222325ull;
    std::thread writer([&] {
        for (std::size_t k = 0; k < repeats; ++k) {
            for (std::size_t done = 0; done < block.size();) {
                const ssize_t n = write(in_pipe[1], block.data() + done, block.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
        close(in_pipe[1]);
    });
    // The model's output for the first block, and for every later one: the
    // state a block leaves is the same each time, so they all come out alike.
    std::thread checker([&] {
        model::stream expected;
        std::string first, later;
        expected.feed(block, first);
        expected.feed(block, later);
        result.model_hash = fnv(result.model_hash, first);
        result.model_size = first.size();
        for (std::size_t k = 1; k < repeats; ++k) {
            result.model_hash = fnv(result.model_hash, later);
            result.model_size += later.size();
        }
    });
    std::string buf(1 << 20, '\0');
    for (std::size_t reads = 0;; ++reads) {
        const ssize_t n = read(out_pipe[0], buf.data(), buf.size());
        if (n <= 0) break;
        if (reads % 16 == 0) result.peak_kib = std::max(result.peak_kib, resident_peak_kib(pid));
        result.out_hash = fnv(result.out_hash, std::string_view(buf.data(), static_cast<std::size_t>(n)));
        result.out_size += static_cast<std::size_t>(n);
    }
    close(out_pipe[0]);
    writer.join();
    checker.join();
    waitpid(pid, &result.status, 0);
    return result;
}

// A sanitizer's shadow memory is no part of the program's own footprint.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_is_the_programs_own = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memory_is_the_programs_own = false;
#else
constexpr bool memory_is_the_programs_own = true;
#endif
#else
constexpr bool memory_is_the_programs_own = true;
#endif

void expect_small_footprint(long peak_kib) {
    if (memory_is_the_programs_own) {
        EXPECT_LT(peak_kib, 4096) << "peak resident memory in KiB";
    }
}

// These runs are there for the footprint over gigabytes. Under a user-mode
// emulator the resident memory is the emulator's, translated code and
// buffers included, not the program's; and gigabytes emulated take many
// minutes. The bytes of such runs are checked natively.
#ifdef VERLIX_UNDER_EMULATOR
#define SKIP_UNDER_EMULATOR() \
    GTEST_SKIP() << "footprint not measurable under an emulator: it measures the emulator"
#else
#define SKIP_UNDER_EMULATOR() static_cast<void>(0)
#endif

std::string prose_block() {
    std::string block = mixed_text();
    block.resize(1 << 20, ' ');
    return block;
}

// Gigabytes through pipes, in memory that stays small, as the model says.
void expect_streamed_like_the_model(const std::string& block, std::size_t repeats) {
    const big_run r = stream_through(block, repeats);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    EXPECT_EQ(r.out_size, r.model_size);
    EXPECT_EQ(r.out_hash, r.model_hash);
    expect_small_footprint(r.peak_kib);
}

std::string one_line(std::string block) {
    for (char& c : block)
        if (c == '\n' || c == '\r') c = ' ';
    return block;
}

TEST(Huge, FourGibibytesThroughAPipe) {
    SKIP_UNDER_EMULATOR();
    expect_streamed_like_the_model(prose_block(), 4096);
}

TEST(Huge, OneGibibyteLine) {
    SKIP_UNDER_EMULATOR();
    expect_streamed_like_the_model(one_line(prose_block()), 1024);
}

}  // namespace
