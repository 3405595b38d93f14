// Runs the built verlix binary as a user's shell would, with each standard
// stream set up as a test asks, and collects what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class input_kind { file, pipe, closed, directory };
enum class output_kind { file, pipe, closed, dev_full, dev_null };

struct run_options {
    std::string input;
    input_kind in = input_kind::file;
    output_kind out = output_kind::file;
    bool close_stderr = false;
    bool ignore_sigpipe = false;         // as a parent may leave it
    bool close_pipe_reader_early = false;  // stdout pipe whose reader is gone
    std::vector<std::string> args;       // extra command-line words
    std::vector<std::string> env;        // extra NAME=VALUE settings
    bool slow_writer = false;            // a pipe fed in small, uneven pieces
    bool nonblocking_input = false;      // the pipe left non-blocking
    long file_size_limit = -1;           // bytes, as ulimit -f sets it
    bool stop_and_continue = false;      // SIGSTOP and SIGCONT it while it runs
    bool one_processor = false;          // allowed to run on a single processor

    run_options& text(std::string s) { input = std::move(s); return *this; }
    run_options& from(input_kind k) { in = k; return *this; }
    run_options& to(output_kind k) { out = k; return *this; }
    run_options& without_stderr() { close_stderr = true; return *this; }
    run_options& sigpipe_ignored() { ignore_sigpipe = true; return *this; }
    run_options& reader_gone() { close_pipe_reader_early = true; return *this; }
    run_options& with_args(std::vector<std::string> a) { args = std::move(a); return *this; }
    run_options& with_env(std::string e) { env.push_back(std::move(e)); return *this; }
    run_options& slowly() { in = input_kind::pipe; slow_writer = true; return *this; }
    run_options& nonblocking() { nonblocking_input = true; return *this; }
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

// The binary under test, and its banner as it appears on standard error.
const char* verlix_path();
std::string expected_banner();
