// Runs the built verlix binary as a user's shell would, with each standard
// stream set up as a test asks, and collects what it wrote.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum class input_kind { file, pipe, closed, directory };
// raw_terminal: a pseudo-terminal in raw mode, which passes every byte as
// it is, read by the test at the other end.
enum class output_kind { file, pipe, closed, dev_full, dev_null, raw_terminal };
// broken_pipe: a pipe whose reader has gone before the program starts.
enum class error_kind { file, closed, broken_pipe };

struct run_options {
    std::string input;
    input_kind in = input_kind::file;
    output_kind out = output_kind::file;
    error_kind err = error_kind::file;
    bool ignore_sigpipe = false;         // as a parent may leave it
    bool close_pipe_reader_early = false;  // stdout pipe whose reader is gone
    std::vector<std::string> args;       // extra command-line words
    std::vector<std::string> env;        // extra NAME=VALUE settings
    bool slow_writer = false;            // a pipe fed in small, uneven pieces
    bool nonblocking_input = false;      // the pipe left non-blocking
    bool slow_nonblocking_output = false;  // the output pipe left non-blocking, read slowly
    long file_size_limit = -1;           // bytes, as ulimit -f sets it
    bool stop_and_continue = false;      // SIGSTOP and SIGCONT it while it runs
    bool one_processor = false;          // allowed to run on a single processor

    run_options& text(std::string s) { input = std::move(s); return *this; }
    run_options& from(input_kind k) { in = k; return *this; }
    run_options& to(output_kind k) { out = k; return *this; }
    run_options& errors_to(error_kind k) { err = k; return *this; }
    run_options& sigpipe_ignored() { ignore_sigpipe = true; return *this; }
    run_options& reader_gone() { close_pipe_reader_early = true; return *this; }
    run_options& with_args(std::vector<std::string> a) { args = std::move(a); return *this; }
    run_options& with_env(std::string e) { env.push_back(std::move(e)); return *this; }
    run_options& slowly() { in = input_kind::pipe; slow_writer = true; return *this; }
    run_options& nonblocking() { nonblocking_input = true; return *this; }
    run_options& to_slow_nonblocking_pipe() {
        out = output_kind::pipe;
        slow_nonblocking_output = true;
        return *this;
    }
    run_options& size_limit(long bytes) { file_size_limit = bytes; return *this; }
    run_options& stopped_and_continued() { stop_and_continue = true; return *this; }
    run_options& on_one_processor() { one_processor = true; return *this; }
};

struct run_result {
    std::string out;
    std::string err;
    int wait_status = 0;
    bool exited(int code) const;
    bool killed_by(int sig) const;
};

run_result run_verlix(const run_options& options);

// A run the test takes part in while it goes on: it writes standard input
// when it likes and reads standard output as it comes, both pipes.
// Standard error goes to a file. The program is killed if the test ends
// before it does.
class live_run {
public:
    live_run();
    ~live_run();
    live_run(const live_run&) = delete;
    live_run& operator=(const live_run&) = delete;

    // Writes text to the program's input from a thread of its own, so that
    // a long text cannot block against output that is not read yet.
    void write_input(std::string text);
    // Reads output until `count` bytes in all have come or the time is up;
    // returns everything read so far.
    const std::string& read_output(std::size_t count, std::chrono::milliseconds patience);
    const std::string& output() const { return out_; }
    // What the program has written to standard error so far.
    std::string error_text() const;
    // Ends the input, reads the output to its end and waits for the
    // program; returns its wait status.
    int finish();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string out_;
    std::string err_name_;
    std::vector<std::thread> writers_;
};

// The binary under test, and its banner as it appears on standard error.
const char* verlix_path();
std::string expected_banner();
