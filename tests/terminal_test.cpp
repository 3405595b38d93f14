// The program at a terminal, under a pseudo-terminal: what shows when, how
// Ctrl-Z and Ctrl-D end the run, that the terminal is left exactly as it
// was found however the program ends, and long output to a raw terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

#include "model.h"
#include "run_program.h"

namespace {
using namespace std::chrono_literals;
constexpr auto patience = 10s;  // a failure bound, not a speed target
const std::string banner_end = "Output is to the screen, or output.txt if specified";

// Under the thread sanitizer, the handler of a signal that comes while the
// program waits in a read runs only once the read returns, or of one that
// comes as the program enters it, at its next call into the system. A
// read that such a handler, installed with SA_RESTART (the stop signals'),
// interrupts is begun again at once, and waits on: a typed line ends it.
// The program itself takes every signal at once.
#if defined(__SANITIZE_THREAD__)
constexpr bool signals_may_wait_for_a_call = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool signals_may_wait_for_a_call = true;
#else
constexpr bool signals_may_wait_for_a_call = false;
#endif
#else
constexpr bool signals_may_wait_for_a_call = false;
#endif

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class Keyboard : public testing::Test {
protected:
    int master = -1;
    int slave = -1;  // kept open here to look at the settings
    pid_t pid = -1;
    std::string screen;
    termios before{};

    // Opens a new terminal and forks a child that has it as its controlling
    // terminal on all three standard streams. Returns in both processes,
    // as fork does.
    void fork_on_new_terminal() {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            if (login_tty(dup(slave)) < 0) _exit(126);
            close(slave);
            // Signals as a shell leaves them, whatever this process did with
            // SIGPIPE; deaths by SIGSEGV, SIGABRT and the like leave no core.
            signal(SIGPIPE, SIG_DFL);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        }
    }

    [[noreturn]] static void run_verlix_here() {
        execl(verlix_path(), verlix_path(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // Like a job-control shell: the child on the new terminal starts verlix
    // as a job in a process group of its own, puts it in the foreground,
    // and waits for it, passing on how it ended. Stop signals work only on
    // such a job (a session leader's own group would ignore them). Returns
    // verlix's process ID.
    pid_t start_as_job() {
        int report[2];
        if (pipe(report) < 0) return -1;
        fork_on_new_terminal();
        if (pid == 0) {
            close(report[0]);
            const pid_t job = start_foreground_job();
            if (write(report[1], &job, sizeof job) != sizeof job) _exit(125);
            int status = 0;
            while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(report[1]);
        pid_t job = -1;
        if (read(report[0], &job, sizeof job) != sizeof job) job = -1;
        close(report[0]);
        return job;
    }

    // In the child on the new terminal, as a job-control shell does:
    // starts verlix in a process group of its own and gives it the
    // terminal. Returns its process ID.
    static pid_t start_foreground_job() {
        signal(SIGTTOU, SIG_IGN);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            run_verlix_here();
        }
        setpgid(job, job);
        tcsetpgrp(STDIN_FILENO, job);
        return job;
    }

    static bool is_stopped(pid_t p) {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close_paren = all.rfind(')');
        return close_paren != std::string::npos && close_paren + 2 < all.size() &&
               all[close_paren + 2] == 'T';
    }

    // Whether the signal, once sent, has been handled: no longer pending
    // for the process or any of its threads, nor blocked in any (as it is
    // while a thread runs its handler).
    static bool handled(pid_t p, int sig) {
        const unsigned long long bit = 1ULL << (sig - 1);
        const auto mask = [](const std::string& status_file, const std::string& field) {
            std::ifstream status(status_file);
            for (std::string line; std::getline(status, line);)
                if (line.compare(0, field.size(), field) == 0)
                    return std::stoull(line.substr(field.size()), nullptr, 16);
            return ~0ULL;  // gone, or not to be read: not known to be handled
        };
        const std::string proc = "/proc/" + std::to_string(p);
        if (mask(proc + "/status", "ShdPnd:") & bit) return false;
        DIR* tasks = opendir((proc + "/task").c_str());
        if (tasks == nullptr) return false;
        bool all = true;
        while (const dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = proc + "/task/" + e->d_name + "/status";
            all = all && !(mask(task, "SigPnd:") & bit) && !(mask(task, "SigBlk:") & bit);
        }
        closedir(tasks);
        return all;
    }

    template <class Condition>
    static bool eventually(Condition condition, std::chrono::milliseconds wait = patience) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // background: run verlix in a process group of its own that is not the
    // terminal's foreground group; the child reports how verlix stopped.
    // ignored: a signal the program's parent leaves ignored.
    void start(bool background = false, int ignored = 0) {
        fork_on_new_terminal();
        if (pid == 0) {
            if (ignored != 0) signal(ignored, SIG_IGN);
            if (background) _exit(report_background_run());
            run_verlix_here();
        }
    }

    // One end at the terminal, the other a pipe: with input_at_terminal the
    // keyboard types and the translation comes out of the pipe, otherwise
    // the pipe feeds the program and the terminal shows the translation.
    int pipe_end = -1;
    void start_half(bool input_at_terminal) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        fork_on_new_terminal();
        if (pid == 0) {
            dup2(input_at_terminal ? p[1] : p[0], input_at_terminal ? 1 : 0);
            close(p[0]);
            close(p[1]);
            run_verlix_here();
        }
        pipe_end = input_at_terminal ? p[0] : p[1];
        close(input_at_terminal ? p[1] : p[0]);
    }

    // Reads the pipe until `text` has all come; what it holds in all is
    // `piped`. True if it came in time.
    std::string piped;
    bool pipe_shows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (piped.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{pipe_end, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(pipe_end, buf, sizeof buf);
            if (n <= 0) return false;
            piped.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    std::string read_pipe_to_end() {
        std::string all;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(pipe_end, buf, sizeof buf);
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
        }
        return all;
    }

    static int report_background_run() {
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            run_verlix_here();
        }
        setpgid(job, job);
        return stopped_for_reading(job);
    }

    // Waits for the job to stop or end, then ends it: 0 if it stopped for
    // reading the terminal from the background (SIGTTIN), 3 otherwise.
    static int stopped_for_reading(pid_t job) {
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        const int code = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTTIN ? 0 : 3;
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
        return code;
    }

    void TearDown() override {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        if (pipe_end >= 0) close(pipe_end);
    }

    void drain(std::chrono::milliseconds wait) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) screen.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Reads the terminal until text shows; true if it did.
    bool shows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (screen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            drain(50ms);
        }
        return true;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the program to end; returns its wait status, or -1.
    int finish(std::chrono::milliseconds wait = patience) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            drain(20ms);
        }
        pid = -1;
        drain(0ms);
        return status;
    }

    bool settings_restored() {
        termios after{};
        return tcgetattr(slave, &after) == 0 && same_settings(before, after);
    }

    bool suspend_key_off() {
        termios now{};
        return tcgetattr(slave, &now) == 0 && now.c_cc[VSUSP] == _POSIX_VDISABLE;
    }
};

TEST_F(Keyboard, EachLineIsShownBeforeTheNextIsTypedAndCtrlZEnds) {
    start();
    ASSERT_TRUE(shows(banner_end)) << screen;  // before anything is typed
    EXPECT_TRUE(suspend_key_off());
    type("hand\n");
    ASSERT_TRUE(shows("handee")) << screen;
    type("hello world\n");
    ASSERT_TRUE(shows("herro wolrdee")) << screen;
    type("ball\x1a\n");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(screen.find("barr"), std::string::npos) << screen;
    EXPECT_TRUE(settings_restored());
}

TEST_F(Keyboard, CtrlDEnds) {
    start();
    ASSERT_TRUE(shows(banner_end)) << screen;
    type("the band\n");
    ASSERT_TRUE(shows("the bandee")) << screen;
    type("\x04");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());
}

TEST_F(Keyboard, CtrlCRestoresTheTerminalAndEndsBySigint) {
    start();
    ASSERT_TRUE(shows(banner_end)) << screen;
    ASSERT_TRUE(suspend_key_off());
    type("\x03");
    const int status = finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(settings_restored());
}

struct ending_signal {
    int number;
    const char* name;
};
void PrintTo(const ending_signal& p, std::ostream* os) { *os << p.name; }


class KeyboardSignal : public Keyboard, public testing::WithParamInterface<ending_signal> {};

// Sent from outside while the program waits for the keyboard.
TEST_P(KeyboardSignal, RestoresTheTerminalAndDiesOfTheSignal) {
#ifdef VERLIX_UNDER_EMULATOR
    // Under qemu's user-mode emulator these two do not end the program while
    // it has the terminal (they do end it when it reads a pipe): what is
    // tested then is the emulator's signal handling.
    if (GetParam().number == SIGPIPE || GetParam().number == SIGRTMAX)
        GTEST_SKIP() << GetParam().name << " is not passed on as sent under the emulator";
    // The emulator takes these for faults of the code it runs, and now and
    // then dies of SIGSEGV itself when one is sent from outside.
    if (GetParam().number == SIGFPE || GetParam().number == SIGSEGV ||
        GetParam().number == SIGBUS || GetParam().number == SIGILL)
        GTEST_SKIP() << GetParam().name << " sent from outside is taken for the emulator's own fault";
#endif
    start();
    ASSERT_TRUE(shows(banner_end)) << screen;
    ASSERT_TRUE(suspend_key_off());
    kill(pid, GetParam().number);
    int status = finish(signals_may_wait_for_a_call ? 2s : patience);
    if (status == -1 && signals_may_wait_for_a_call) {
        type("\n");
        status = finish();
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().number) << status;
    EXPECT_TRUE(settings_restored());
}

// Every signal whose default action ends the program, the real-time ones too.
const ending_signal ending_signals[] = {
    {SIGTERM, "TERM"}, {SIGHUP, "HUP"},     {SIGINT, "INT"},     {SIGQUIT, "QUIT"},
    {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"},   {SIGALRM, "ALRM"},   {SIGPIPE, "PIPE"},
    {SIGXCPU, "XCPU"}, {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGABRT, "ABRT"},
    {SIGSEGV, "SEGV"}, {SIGBUS, "BUS"},     {SIGFPE, "FPE"},     {SIGILL, "ILL"},
    {SIGSYS, "SYS"},   {SIGTRAP, "TRAP"},
#ifdef SIGPOLL
    {SIGPOLL, "POLL"},
#endif
#ifdef SIGPWR
    {SIGPWR, "PWR"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "STKFLT"},
#endif
    {SIGRTMIN, "RTMIN"}, {SIGRTMIN + 1, "RTMINplus1"}, {SIGRTMAX, "RTMAX"},
};

INSTANTIATE_TEST_SUITE_P(Signals, KeyboardSignal, testing::ValuesIn(ending_signals),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal ignored by the program's parent stays ignored: it ends nothing.
TEST_F(Keyboard, ASignalIgnoredAtStartStaysIgnored) {
    start(/*background=*/false, /*ignored=*/SIGUSR1);
    ASSERT_TRUE(shows(banner_end)) << screen;
    ASSERT_TRUE(suspend_key_off());
    kill(pid, SIGUSR1);
    type("hand\n");
    ASSERT_TRUE(shows("handee")) << screen;
    type("\x1a\n");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());
}

// A stop from outside (kill -TSTP) puts the terminal back while the program
// is stopped, and continuing takes the keyboard again: at every stop, not
// only the first. The line typed after each continue is translated only
// once the program is back from its stop handler, ready for the next stop.
TEST_F(Keyboard, StoppedAndContinuedTwice) {
    const pid_t job = start_as_job();
    ASSERT_GT(job, 0);
    ASSERT_TRUE(shows(banner_end)) << screen;
    ASSERT_TRUE(eventually([&] { return suspend_key_off(); }));
    const struct {
        std::string typed, translated;
    } rounds[] = {{"hand\n", "handee"}, {"the band\n", "the bandee"}};
    for (const auto& round : rounds) {
        SCOPED_TRACE("the round that types " + round.typed);
        kill(job, SIGTSTP);
        if (signals_may_wait_for_a_call && !eventually([&] { return is_stopped(job); }, 2s))
            type("\n");
        ASSERT_TRUE(eventually([&] { return is_stopped(job); }));
        EXPECT_TRUE(settings_restored());
        kill(job, SIGCONT);
        EXPECT_TRUE(eventually([&] { return suspend_key_off(); }));
        type(round.typed);
        ASSERT_TRUE(shows(round.translated)) << screen;
    }
    type("\x1a\n");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());
}

// As the first process of a terminal's session (run by a terminal window,
// or by ssh, with no shell between), the program's process group has no
// parent in the session, and the kernel drops a stop sent from outside:
// the program, which put the terminal back for the stop, takes the
// keyboard again at once, so that a Ctrl-Z typed next is still text.
TEST_F(Keyboard, AStopDroppedForTheSessionLeaderLeavesCtrlZText) {
    start();  // verlix itself leads the terminal's session
    ASSERT_TRUE(shows(banner_end)) << screen;
    ASSERT_TRUE(suspend_key_off());
    type("hand\n");
    ASSERT_TRUE(shows("handee")) << screen;
    kill(pid, SIGTSTP);
#ifdef VERLIX_UNDER_EMULATOR
    // The emulator's own threads hold every signal off, so that whether
    // the program has handled it cannot be seen: it is given a moment.
    std::this_thread::sleep_for(500ms);
#else
    ASSERT_TRUE(eventually([&] { return handled(pid, SIGTSTP); }));
#endif
    EXPECT_FALSE(is_stopped(pid));
    EXPECT_TRUE(suspend_key_off());
    type("rock \x1a\n");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(screen.find("lockee"), std::string::npos) << screen;
    EXPECT_TRUE(settings_restored());
}

TEST_F(Keyboard, InTheBackgroundTheTerminalIsLeftAlone) {
    start(/*background=*/true);
    // The child reports 0 only if the program stopped for reading the
    // terminal (as any background reader does), not for changing it.
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());
}

// Long typed input brings the workers in, and they read from then on: a
// read of the terminal from the background must stop the program there
// too, not fail.
TEST_F(Keyboard, InTheBackgroundAWorkersReadStopsTheProgram) {
    cpu_set_t ours;
    if (sched_getaffinity(0, sizeof ours, &ours) != 0 || CPU_COUNT(&ours) < 2)
        GTEST_SKIP() << "one processor: the program starts no workers";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t job = -1;
    int job_report[2];
    ASSERT_EQ(pipe(job_report), 0);
    // As a job-control shell would: verlix as a foreground job, then, when
    // told, the shell takes the terminal back and reports how verlix stops.
    fork_on_new_terminal();
    if (pid == 0) {
        close(go[1]);
        close(job_report[0]);
        const pid_t child = start_foreground_job();
        if (write(job_report[1], &child, sizeof child) != sizeof child) _exit(125);
        char c;
        if (read(go[0], &c, 1) != 1) _exit(125);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        if (write(job_report[1], &c, 1) != 1) _exit(125);
        _exit(stopped_for_reading(child));
    }
    close(go[0]);
    close(job_report[1]);
    ASSERT_EQ(read(job_report[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    ASSERT_TRUE(shows(banner_end)) << screen;
    // More than a block of typed lines, each echoed and translated (a line
    // of x's comes out as it went in) before the next is typed.
    const std::string line = std::string(3999, 'x') + "\n";
    for (int i = 0; i < 70; ++i) {
        const std::size_t before = screen.size();
        type(line);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (screen.size() < before + 2 * line.size()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "line " << i;
            drain(50ms);
        }
    }
    const std::string tasks = "/proc/" + std::to_string(job) + "/task";
    ASSERT_TRUE(eventually([&] {
        std::size_t count = 0;
        if (DIR* d = opendir(tasks.c_str())) {
            while (const dirent* e = readdir(d)) count += e->d_name[0] != '.';
            closedir(d);
        }
        return count > 1;
    })) << "no workers started";
    // To the background; the line typed there ends the read under way, and
    // the next read, a worker's, is one from the background.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    char c;
    ASSERT_EQ(read(job_report[0], &c, 1), 1);
    type("hand\n");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << screen.substr(screen.size() - 200);
    close(go[1]);
    close(job_report[0]);
}

// `verlix | tee log`: each typed line is in the pipe before the next is typed.
TEST_F(Keyboard, EachTypedLineReachesAPipeBeforeTheNextIsTyped) {
    start_half(/*input_at_terminal=*/true);
    ASSERT_TRUE(shows(banner_end)) << screen;  // the banner still reaches the screen
    EXPECT_TRUE(suspend_key_off());
    const struct {
        std::string typed, translated;
    } lines[] = {{"hand\n", "handee\r\n"},
                 {"hello world\n", "herro wolrdee\r\n"},
                 {"Pull the rolling rock around\n", "Purree the lorring lockee aloundee\r\n"}};
    std::string expected;
    for (const auto& line : lines) {
        type(line.typed);
        expected += line.translated;
        ASSERT_TRUE(pipe_shows(expected)) << "held back: " << testing::PrintToString(piped);
        EXPECT_EQ(piped, expected);
    }
    type("ball\x1a\n");
    EXPECT_EQ(piped + read_pipe_to_end(), expected + "barr");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());
}

TEST_F(Keyboard, PipedInputShownOnTheTerminalLineByLine) {
    start_half(/*input_at_terminal=*/false);
    ASSERT_TRUE(shows(banner_end)) << screen;
    const std::string first = "the band\n";
    ASSERT_EQ(write(pipe_end, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Shown while the pipe is still open: nothing is held back.
    ASSERT_TRUE(shows("the bandee")) << screen;
    const std::string second = "hello world\n";
    ASSERT_EQ(write(pipe_end, second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ASSERT_TRUE(shows("herro wolrdee")) << screen;
    close(pipe_end);
    pipe_end = -1;
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(settings_restored());  // input was no terminal: nothing was changed
}

// Prose with capitals, tabs, zero bytes and high bytes, seeded so that
// every run sees the same text; with carriage_returns its lines end in CR LF.
std::string varied_text(std::size_t size, bool carriage_returns) {
    static const char* const words[] = {"hand", "world", "Pull", "the", "ROLLING", "rock",
                                        "around", "BAND", "Nd", "think", "ball", "shell",
                                        "\n", "\t", ",", "\xE9t\xE9", "\xFF"};
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < size) {
        const std::string word = words[rng() % std::size(words)];
        if (carriage_returns && word == "\n") text += '\r';
        text += word;
        text += rng() % 50 == 0 ? std::string(1, '\0') : std::string(" ");
    }
    return text;
}

// A file sent to a terminal in raw mode, or a big paste: long reads, each
// written as soon as it is translated, must all arrive as the model says.
// From a file, reads fill whole blocks and workers take them; carriage
// returns removed, or a pipe's shorter reads, leave blocks part-full, which
// go out from the main thread as they are.
struct terminal_run {
    const char* name;
    input_kind from;
    bool carriage_returns;
    bool one_processor;
};
void PrintTo(const terminal_run& p, std::ostream* os) { *os << p.name; }


class RawTerminalOutput : public testing::TestWithParam<terminal_run> {};

TEST_P(RawTerminalOutput, MegabytesArriveByteForByte) {
    const std::string in = varied_text(3000000, GetParam().carriage_returns);
    run_options options = run_options{}.text(in).from(GetParam().from).to(output_kind::raw_terminal);
    if (GetParam().one_processor) options.on_one_processor();
    const run_result r = run_verlix(options);
    EXPECT_TRUE(r.exited(0)) << r.wait_status;
    const std::string expected = model::translate(in);
    ASSERT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
    EXPECT_EQ(r.err, expected_banner());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RawTerminalOutput,
    testing::Values(terminal_run{"FileWithWorkers", input_kind::file, false, false},
                    terminal_run{"FileOnOneProcessor", input_kind::file, false, true},
                    terminal_run{"FileWithCarriageReturns", input_kind::file, true, false},
                    terminal_run{"Pipe", input_kind::pipe, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
