#include "run_program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <random>
#include <sys/resource.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
std::string temp_file_with(const std::string& content) {
    char name[] = "/tmp/verlix-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) throw std::runtime_error("temp write failed");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return name;
}

std::string slurp(int fd) {
    std::string all;
    char buf[65536];
    for (;;) {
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

void put_on(int fd, int target) {
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
}
}  // namespace

bool run_result::exited(int code) const {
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
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    if (options.in == input_kind::pipe && pipe(in_pipe) < 0) throw std::runtime_error("pipe");
    if (options.out == output_kind::pipe && pipe(out_pipe) < 0) throw std::runtime_error("pipe");

    const pid_t pid = fork();
    if (pid == 0) {
        switch (options.in) {
            case input_kind::file: put_on(open(in_name.c_str(), O_RDONLY), 0); break;
            case input_kind::pipe:
                close(in_pipe[1]);
                put_on(in_pipe[0], 0);
                if (options.nonblocking_input) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
                break;
            case input_kind::closed: close(0); break;
            case input_kind::directory: put_on(open("/", O_RDONLY | O_DIRECTORY), 0); break;
        }
        switch (options.out) {
            case output_kind::file: put_on(open(out_name.c_str(), O_WRONLY | O_TRUNC), 1); break;
            case output_kind::pipe: close(out_pipe[0]); put_on(out_pipe[1], 1); break;
            case output_kind::closed: close(1); break;
            case output_kind::dev_full: put_on(open("/dev/full", O_WRONLY), 1); break;
            case output_kind::dev_null: put_on(open("/dev/null", O_WRONLY), 1); break;
        }
        if (options.close_stderr) close(2);
        else put_on(open(err_name.c_str(), O_WRONLY | O_TRUNC), 2);
        signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.one_processor) {
            cpu_set_t all, one;
            sched_getaffinity(0, sizeof all, &all);
            CPU_ZERO(&one);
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
        _exit(127);
    }

    run_result result;
    std::thread feeder;
    if (options.in == input_kind::pipe) {
        close(in_pipe[0]);
        feeder = std::thread([&] {
            // The writer may be cut off if the program stops reading early.
            signal(SIGPIPE, SIG_IGN);
            // A slow writer sends pieces of 1 to 9 bytes and pauses now and
            // then, so that the program's reads come back short.
            std::mt19937 rng(7);
            std::uniform_int_distribution<std::size_t> piece(1, 9);
            std::size_t pieces = 0;
            for (std::size_t done = 0; done < options.input.size();) {
                std::size_t take = options.input.size() - done;
                if (options.slow_writer) {
                    take = std::min(take, piece(rng));
                    if (++pieces % 64 == 0) usleep(200);
                }
                const ssize_t n = write(in_pipe[1], options.input.data() + done, take);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            close(in_pipe[1]);
        });
    }
    // Job control in the middle of reads and writes: stop and continue the
    // program every few milliseconds until it has ended.
    std::atomic<bool> ended{false};
    std::thread storm;
    if (options.stop_and_continue) {
        storm = std::thread([&] {
            while (!ended) {
                kill(pid, SIGSTOP);
                usleep(1000);
                kill(pid, SIGCONT);
                usleep(1000);
            }
        });
    }
    if (options.out == output_kind::pipe) {
        close(out_pipe[1]);
        if (options.close_pipe_reader_early) close(out_pipe[0]);
        else {
            result.out = slurp(out_pipe[0]);
            close(out_pipe[0]);
        }
    }
    // Wait for the end without reaping, so that no signal of the storm can
    // reach another process that got the same process ID.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ended = true;
    if (storm.joinable()) storm.join();
    waitpid(pid, &result.wait_status, 0);
    if (feeder.joinable()) feeder.join();
    if (options.out == output_kind::file) result.out = read_file(out_name);
    result.err = read_file(err_name);
    unlink(in_name.c_str());
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    return result;
}
