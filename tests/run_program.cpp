/*
 * Starts the program in a forked child and gives the tests its output, its error text and its wait
 * status. run_verlix makes a whole run in one call: the child rearranges its own descriptors,
 * limits and signals before exec, while the parent feeds input from a thread and drains the
 * output, so that neither side blocks the other. live_run keeps the child open between calls
 * instead: writer threads send the input, reads add to one growing output string, and finish
 * closes the input, drains the rest and reaps. Standard error goes through a temporary file, or in
 * run_verlix, where asked, to a closed descriptor or a broken pipe.
 */
#include "run_program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
// mkstemp creates the file and fills in the X's of the array, which is then the path to return.
// Empty content gives an empty file; the caller unlinks it.
std::string temp_file_with(const std::string& content) {
    char name[] = "/tmp/verlix-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    for (std::size_t done = 0; done < content.size();) {
        // A write may take less than it was offered: if 4 of 10 bytes go, the next turn offers 6
        // from offset 4.
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) throw std::runtime_error("temp write failed");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return name;
}

// Reads fd to its end; slowly, as a reader slower than the program, in
// small pieces with a pause after each.
std::string slurp(int fd, bool slowly = false) {
    std::string all;
    char buf[65536];
    for (;;) {
        // 4096 bytes and then 500 microseconds of sleep keep a slow reader below about 8 MB a
        // second.
        const ssize_t n = read(fd, buf, slowly ? 4096 : sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end; an error other than EINTR also ends the loop, and what was read before
        // it is still returned.
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
        if (slowly) usleep(500);
    }
    return all;
}

// Reads fd to its end, but gives up on a program that writes nothing for
// half a minute (one stuck waiting on itself): it is killed, so that the
// test fails rather than hangs.
std::string slurp_or_give_up(int fd, pid_t pid) {
    std::string all;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 30 seconds start afresh on each turn, so they limit a silence and not the length of
        // the whole run.
        const int ready = poll(&p, 1, 30000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            // Only kills: the caller still reaps the child and finds SIGKILL in its wait status.
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
}

std::string read_file(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY);
    std::string all = slurp(fd);
    close(fd);
    return all;
}

// Where a standard descriptor was closed earlier, a later open can be given that very number.
// Moving it to its target and closing the original leaves the earlier one closed again; if both
// are the same, closing would lose the stream.
void put_on(int fd, int target) {
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}
}  // namespace

bool run_result::exited(int code) const {
    // The exit code means something only after a normal exit, so a death by signal matches no
    // code.
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}
bool run_result::killed_by(int sig) const {
    return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == sig;
}

const char* verlix_path() { return VERLIX_BINARY; }

std::string expected_banner() {
    return "\r\n\r\nQuarrendel 'Quorvan Style' text translator V1.0\r\n\r\n"
           "Usage: VERLIX [< input.txt [[> output.txt]]\r\n\r\n"
           "If input.txt is omitted input is from the keyboard until you enter Ctrl-Z.\r\n"
           "Output is to the screen, or output.txt if specified\r\n\r\n";
}

run_result run_verlix(const run_options& options) {
    const std::string in_name = temp_file_with(options.input);
    const std::string out_name = temp_file_with("");
    const std::string err_name = temp_file_with("");
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (options.in == input_kind::pipe && pipe(in_pipe) < 0) throw std::runtime_error("pipe");
    if (options.out == output_kind::pipe && pipe(out_pipe) < 0) throw std::runtime_error("pipe");
    if (options.err == error_kind::broken_pipe) {
        // The reader is gone before the program is even started.
        if (pipe(err_pipe) < 0) throw std::runtime_error("pipe");
        close(err_pipe[0]);
    }
    int terminal = -1, terminal_end = -1;
    if (options.out == output_kind::raw_terminal) {
        if (openpty(&terminal, &terminal_end, nullptr, nullptr, nullptr) < 0)
            throw std::runtime_error("openpty");
        termios raw{};
        tcgetattr(terminal_end, &raw);
        // Raw mode turns off output processing such as newline to CR LF, so the bytes read here
        // are those the program wrote.
        cfmakeraw(&raw);
        tcsetattr(terminal_end, TCSANOW, &raw);
    }

    // The pipes and the terminal must exist by now for the child to inherit them; the feeder and
    // storm threads of this run start only afterwards.
    const pid_t pid = fork();
    if (pid == 0) {
        switch (options.in) {
            case input_kind::file: put_on(open(in_name.c_str(), O_RDONLY), 0); break;
            case input_kind::pipe:
                // If the child kept its own copy of the write end, its standard input would never
                // come to an end.
                close(in_pipe[1]);
                put_on(in_pipe[0], 0);
                // The flag belongs to the read end alone, so the feeder's writes still block.
                if (options.nonblocking_input) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
                break;
            case input_kind::closed: close(0); break;
            case input_kind::directory: put_on(open("/", O_RDONLY | O_DIRECTORY), 0); break;
        }
        switch (options.out) {
            case output_kind::file: put_on(open(out_name.c_str(), O_WRONLY | O_TRUNC), 1); break;
            case output_kind::pipe:
                // The parent must hold the only read end, or closing it early would not break the
                // pipe for the program.
                close(out_pipe[0]);
                put_on(out_pipe[1], 1);
                if (options.slow_nonblocking_output)
                    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
                break;
            case output_kind::closed: close(1); break;
            case output_kind::dev_full: put_on(open("/dev/full", O_WRONLY), 1); break;
            case output_kind::dev_null: put_on(open("/dev/null", O_WRONLY), 1); break;
            case output_kind::raw_terminal: close(terminal); put_on(terminal_end, 1); break;
        }
        switch (options.err) {
            case error_kind::file: put_on(open(err_name.c_str(), O_WRONLY | O_TRUNC), 2); break;
            case error_kind::closed: close(2); break;
            case error_kind::broken_pipe: put_on(err_pipe[1], 2); break;
        }
        // An ignored signal stays ignored across exec, and a feeder of an earlier run leaves
        // SIGPIPE ignored in this process, so the default has to be set explicitly too.
        signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        // putenv keeps the pointer rather than a copy; the strings in options last until exec.
        for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
        // Negative means no limit; zero is a real limit.
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.one_processor) {
            cpu_set_t all, one;
            sched_getaffinity(0, sizeof all, &all);
            CPU_ZERO(&one);
            // Keeps the first processor this process may use, as 0 may not be among them: from {2,
            // 3} it keeps 2. The mask survives exec.
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &one);
                    break;
                }
            }
            sched_setaffinity(0, sizeof one, &one);
        }
        std::vector<char*> argv{const_cast<char*>(verlix_path())};
        for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(verlix_path(), argv.data());
        // Reached only if execv failed. _exit keeps the child from running the test process's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }

    if (options.err == error_kind::broken_pipe) close(err_pipe[1]);
    run_result result;
    std::thread feeder;
    if (options.in == input_kind::pipe) {
        // With a read end still open here, the feeder would block on a full pipe instead of
        // getting an error once the program has gone.
        close(in_pipe[0]);
        // A thread of its own, because a pipe holds little: the input has to go in while this
        // thread takes the output out. It uses locals by reference and is joined before they go.
        feeder = std::thread([&] {
            // The writer may be cut off if the program stops reading early.
            signal(SIGPIPE, SIG_IGN);
            // A slow writer sends pieces of 1 to 9 bytes and pauses now and
            // then, so that the program's reads come back short.
            std::mt19937 rng(7);
            // The generator's seed is constant, so the sequence of piece sizes is the same in each
            // run.
            std::uniform_int_distribution<std::size_t> piece(1, 9);
            std::size_t pieces = 0;
            for (std::size_t done = 0; done < options.input.size();) {
                std::size_t take = options.input.size() - done;
                if (options.slow_writer) {
                    take = std::min(take, piece(rng));
                    // A pause of 200 microseconds after 64 pieces, which is about 320 bytes at an
                    // average of 5.
                    if (++pieces % 64 == 0) usleep(200);
                }
                const ssize_t n = write(in_pipe[1], options.input.data() + done, take);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            // This is the program's end of input; without it the program would go on waiting.
            close(in_pipe[1]);
        });
    }
    // Job control in the middle of reads and writes: stop and continue the
    // program every few milliseconds until it has ended.
    std::atomic<bool> ended{false};
    std::thread storm;
    if (options.stop_and_continue) {
        storm = std::thread([&] {
            // The flag is looked at only after SIGCONT, so the storm never leaves the program
            // stopped.
            while (!ended) {
                kill(pid, SIGSTOP);
                usleep(1000);
                kill(pid, SIGCONT);
                usleep(1000);
            }
        });
    }
    if (options.out == output_kind::raw_terminal) {
        // Once the program has closed its end and all it wrote has been
        // read, reading the terminal fails (EIO): that is its end.
        close(terminal_end);
        result.out = slurp_or_give_up(terminal, pid);
        close(terminal);
    }
    if (options.out == output_kind::pipe) {
        // While this copy of the write end is open, slurp could not see the end of the output.
        close(out_pipe[1]);
        if (options.close_pipe_reader_early) close(out_pipe[0]);
        else {
            result.out = slurp(out_pipe[0], options.slow_nonblocking_output);
            close(out_pipe[0]);
        }
    }
    // Wait for the end without reaping, so that no signal of the storm can
    // reach another process that got the same process ID.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // The storm must be stopped and joined before waitpid, which frees the process ID.
    ended = true;
    if (storm.joinable()) storm.join();
    waitpid(pid, &result.wait_status, 0);
    // A feeder still blocked in a write is released by now, since the program's read end closed
    // when it ended.
    if (feeder.joinable()) feeder.join();
    // Complete only after the program's end. For closed, full or null output, result.out stays
    // empty.
    if (options.out == output_kind::file) result.out = read_file(out_name);
    result.err = read_file(err_name);
    unlink(in_name.c_str());
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    return result;
}

live_run::live_run() : err_name_(temp_file_with("")) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) < 0 || pipe(out_pipe) < 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        put_on(in_pipe[0], 0);
        put_on(out_pipe[1], 1);
        put_on(open(err_name_.c_str(), O_WRONLY | O_TRUNC), 2);
        signal(SIGPIPE, SIG_DFL);
        execl(verlix_path(), verlix_path(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    // Otherwise finish would wait for an end of output that this process itself holds back.
    close(out_pipe[1]);
#ifdef F_SETPIPE_SZ
    // Room for whole blocks, so that a long text written at once fills them.
    fcntl(in_pipe[1], F_SETPIPE_SZ, 1 << 20);
#endif
    input_ = in_pipe[1];
    output_ = out_pipe[0];
}

// After finish, pid_ is -1 and must not reach kill, where it would mean every process that may be
// signalled. The writers are joined before input_ is closed because they still use that
// descriptor.
live_run::~live_run() {
    // A writer still blocked gets EPIPE once the program has gone.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (auto& w : writers_) w.join();
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    unlink(err_name_.c_str());
}

// Returns at once, so a text larger than the pipe cannot block the test before it reads the
// output. Threads of separate calls have no order among themselves: read back the output of one
// piece before sending the next.
void live_run::write_input(std::string text) {
    const int fd = input_;
    writers_.emplace_back([fd, text = std::move(text)] {
        // A write to a program that has gone fails here rather than ending
        // the test; the signal's disposition, which children inherit, stays.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the program has gone
            done += static_cast<std::size_t>(n);
        }
    });
}

// count is the total since the start, not the size of the next piece: after 15 bytes for one line
// and 12 for the next, ask for 27. The result may be longer than count, or shorter if time runs
// out or the output ends.
const std::string& live_run::read_output(std::size_t count, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    char buf[65536];
    while (out_.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Leaves before poll could get a negative timeout, which would wait without limit.
        if (left.count() <= 0) break;
        pollfd p{output_, POLLIN, 0};
        // A timeout or an interruption goes back to work out the time left, so the deadline does
        // not move.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(output_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out_.append(buf, static_cast<std::size_t>(n));
    }
    return out_;
}

// Reads the file anew on each call, so it can be polled while the program is still running.
std::string live_run::error_text() const { return read_file(err_name_); }

// The order matters: all input is written before the close that ends it, and the output is drained
// before waiting, as a program blocked on a full pipe would not exit. The members set to -1 tell
// the destructor that nothing is left to do for them.
int live_run::finish() {
    for (auto& w : writers_) w.join();
    writers_.clear();
    close(input_);
    input_ = -1;
    out_ += slurp(output_);
    close(output_);
    output_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}
