// Runs the built verlix.exe as cmd.exe would, with its standard handles
// redirected as a test asks, from the test itself (CreateProcess with
// inherited handles), and collects what it wrote.
#pragma once

#include <string>
#include <utility>

// slow_pipe sends the text a line at a time, each only after the output for
// the lines before it has come back (to exe_output::pipe or file).
enum class exe_input { file, pipe, slow_pipe, directory, none, nul };
// input_appended and input_emptied: the input file itself, opened again to
// append to it (`< f >> f`) or emptied (`< f > f`); what it holds at the end
// is the output. input_appended_at_its_end: appended to, with the input's
// position at the file's end (read through before the program starts).
enum class exe_output {
    file,
    pipe,
    nul,
    reader_gone,
    full_disk,
    none,
    input_appended,
    input_appended_at_its_end,
    input_emptied
};

struct exe_run {
    std::string input;
    exe_input in = exe_input::file;
    exe_output out = exe_output::file;
    bool one_processor = false;  // its affinity mask set to a single processor
    bool no_wait_input = false;  // its input pipe left in no-wait mode
    bool no_error_handle = false;  // started without standard error


    exe_run& text(std::string s) { input = std::move(s); return *this; }
    exe_run& from(exe_input k) { in = k; return *this; }
    exe_run& to(exe_output k) { out = k; return *this; }
    exe_run& on_one_processor() { one_processor = true; return *this; }
    exe_run& without_stderr() { no_error_handle = true; return *this; }
    exe_run& no_wait() { in = exe_input::pipe; no_wait_input = true; return *this; }
};

struct exe_result {
    std::string out;
    std::string err;
    unsigned long status = 0;
    bool started = false;  // false: the redirection could not be set up here
    // slow_pipe: each line's output had come out before the next line was
    // sent (the program did not hold it back while waiting for input).
    bool lines_came_back = false;
};

exe_result run_verlix_exe(const exe_run& run);

// Runs a command line through cmd.exe /c in a folder of its own holding
// in.txt with the given text; returns what out.txt held afterwards.
exe_result run_through_cmd(const std::string& command, const std::string& input);

// The program under test as a Windows path.
std::string verlix_exe_path();

// The banner as it shows on standard error.
std::string expected_banner();

// The system's words for an error, as the program should give them.
std::string system_words(unsigned long error);
