/*
 * Starts a Windows program as a child process with the standard handles a test asks for, feeds its
 * input, and returns its output, error text and exit status. run_verlix_exe opens files or pipes
 * in a new temporary folder, lets start hand them to the child, then feeds the input while a
 * thread collects piped output. run_through_cmd takes the same path with a cmd.exe command line
 * and plain files. The handles struct owns what was opened; our copies of the child's ends must be
 * closed once it runs, or a pipe would never come to its end.
 */
#include "run_verlix_exe.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "model.h"

namespace {
// The build gives POSIX paths when it runs under wine, whose drive Z: is
// the root of that file system.
std::string windows_path(std::string_view path) {
    std::string w;
    // "/tmp/a.exe" becomes "Z:\tmp\a.exe"; a path that does not begin with a slash only has its
    // slashes turned.
    if (!path.empty() && path[0] == '/') w = "Z:";
    for (const char c : path) w += c == '/' ? '\\' : c;
    return w;
}

// Widens char by char without decoding, so it keeps ASCII text only.
std::wstring wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

void check(bool ok, const char* what) {
    // The reason is the thread's last error, so check belongs right after the call it judges.
    if (!ok) throw std::runtime_error(std::string(what) + ": " + system_words(GetLastError()));
}

std::wstring fresh_folder() {
    static int count = 0;
    wchar_t temp[MAX_PATH];
    check(GetTempPathW(MAX_PATH, temp) != 0, "GetTempPath");
    // The process id keeps test processes running side by side apart, and the count keeps the runs
    // within one process apart. A folder of that name left from before makes CreateDirectoryW fail
    // rather than be reused.
    const std::wstring folder = std::wstring(temp) + L"verlix-test-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++count);
    check(CreateDirectoryW(folder.c_str(), nullptr) != 0, "CreateDirectory");
    return folder;
}

void write_file(const std::wstring& name, const std::string& bytes) {
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h != INVALID_HANDLE_VALUE, "create file");
    DWORD put = 0;
    // Empty text needs no write. A short write counts as a failure, and so does text too long for
    // a DWORD, since put cannot then equal its size.
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()),
                                                &put, nullptr) &&
                                      put == bytes.size());
    // Closed before the check, which may throw.
    CloseHandle(h);
    check(ok, "write file");
}

std::string read_handle(HANDLE h) {
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

// The size of a file another process is writing, from a handle of its own:
// the folder's entry may not show it yet.
std::size_t file_size(const std::wstring& name) {
    // Sharing for writing is needed here, as the writer still has the file open.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened counts as empty; send_lines then just goes on polling.
    if (h == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    return ok ? static_cast<std::size_t>(size.QuadPart) : 0;
}

std::string read_file(const std::wstring& name) {
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file reads as empty text, which is what a run without standard error gives for
    // err.txt.
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes = read_handle(h);
    CloseHandle(h);
    return bytes;
}

HANDLE open_inherited(const std::wstring& name, DWORD access, DWORD creation, DWORD flags = 0) {
    // Failure comes back as INVALID_HANDLE_VALUE, for the caller to judge. The sharing mode lets
    // the input file be opened a second time for writing while its first handle is open.
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       creation, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A pipe whose one end the child inherits and whose other end stays here.
void make_pipe(HANDLE& child_end, HANDLE& our_end, bool child_reads) {
    HANDLE read_end, write_end;
    check(CreatePipe(&read_end, &write_end, &inheritable, 0) != 0, "CreatePipe");
    child_end = child_reads ? read_end : write_end;
    our_end = child_reads ? write_end : read_end;
    // CreatePipe made both ends inheritable. If the child got a copy of our feeding end, its input
    // would never end, even after we closed ours.
    SetHandleInformation(our_end, HANDLE_FLAG_INHERIT, 0);
}

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        const DWORD n = static_cast<DWORD>(bytes.size() < 65536 ? bytes.size() : 65536);
        if (!WriteFile(h, bytes.data(), n, &put, nullptr)) return false;
        // Goes on from what was really taken. When writes are taken whole, 150000 bytes go as
        // 65536, 65536 and 18928.
        bytes.remove_prefix(put);
    }
    return true;
}

// Collects a pipe's bytes as they come, so that a feeder can wait for them.
struct collected {
    // Guards bytes between the draining thread and the feeder that polls size().
    std::mutex lock;
    std::string bytes;
    void run(HANDLE h) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            // Held only for the append, not during the read, which may block for long while size()
            // is being asked.
            const std::lock_guard<std::mutex> hold(lock);
            bytes.append(buffer, got);
        }
    }
    std::size_t size() {
        const std::lock_guard<std::mutex> hold(lock);
        return bytes.size();
    }
};

// Sends the text a line at a time, each after the output of those before it
// has come back; false if some line's output did not come within seconds.
bool send_lines(HANDLE h, const std::string& text, const std::function<std::size_t()>& output_size) {
    bool all_came_back = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // end is one past the newline: "ab\ncd" gives the ranges 0 to 3 and 3 to 5.
        end = end == std::string::npos ? text.size() : end + 1;
        if (!write_all(h, std::string_view(text).substr(start, end - start))) return false;
        start = end;
        // A last line without a newline is sent but its output is not waited for.
        if (text[end - 1] != '\n') break;
        // The size due is that of the output for the whole text so far, since output_size also
        // counts from the start.
        const std::size_t due = model::translate(text.substr(0, end)).size();
        // Once one line has not come back, the rest are sent without waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (all_came_back && output_size() < due && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (output_size() < due) all_came_back = false;
    }
    return all_came_back;
}

struct handles {
    // Null means the handle was not asked for. The destructor passes over null and
    // INVALID_HANDLE_VALUE, so an early return or a throw at any stage of the setup is cleaned up.
    HANDLE in = nullptr, out = nullptr, err = nullptr;
    HANDLE feed = nullptr, drain = nullptr;  // our ends of the pipes
    ~handles() {
        for (const HANDLE h : {in, out, err, feed, drain})
            if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

void close_now(HANDLE& h) {
    CloseHandle(h);
    // Nulled so that the destructor does not close it a second time.
    h = nullptr;
}

void start(std::wstring command_line, handles& h, PROCESS_INFORMATION& process,
           bool one_processor = false) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = h.in;
    startup.hStdOutput = h.out;
    startup.hStdError = h.err;
    // CreateProcessW may write into its command line, hence the string taken by value and its
    // writable data(). TRUE lets the inheritable handles through.
    check(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                         one_processor ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup,
                         &process) != 0,
          "CreateProcess");
    if (one_processor) {
        DWORD_PTR ours = 0, system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &ours, &system);
        // Keeps the lowest set bit: for a mask of 1100, ~ours + 1 ends in 0100, and the two share
        // only 0100. The child is still suspended, so none of its code runs under the wider mask.
        check(SetProcessAffinityMask(process.hProcess, ours & (~ours + 1)) != 0, "affinity");
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    // The child holds its own copies now; ours would keep its pipes open.
    for (HANDLE* mine : {&h.in, &h.out, &h.err})
        if (*mine != nullptr && *mine != INVALID_HANDLE_VALUE) close_now(*mine);
}

DWORD wait_for(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    // Takes over the process handle, so it can be waited for only once.
    CloseHandle(process);
    return status;
}
}  // namespace

std::string verlix_exe_path() { return windows_path(VERLIX_BINARY); }

std::string expected_banner() {
    return "\r\n\r\nQuarrendel 'Quorvan Style' text translator V1.0\r\n\r\n"
           "Usage: VERLIX [< input.txt [[> output.txt]]\r\n\r\n"
           "If input.txt is omitted input is from the keyboard until you enter Ctrl-Z.\r\n"
           "Output is to the screen, or output.txt if specified\r\n\r\n";
}

std::string system_words(unsigned long error) {
    char words[512];
    // No arguments are given for the inserts, so they are left as they stand. If no text is found,
    // n is 0 and the result is empty.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, words, sizeof words, nullptr);
    while (n > 0 && (words[n - 1] == '\r' || words[n - 1] == '\n' || words[n - 1] == ' ')) --n;
    return std::string(words, n);
}

exe_result run_verlix_exe(const exe_run& run) {
    const std::wstring folder = fresh_folder();
    const std::wstring in_name = folder + L"\\in.txt", out_name = folder + L"\\out.txt",
                       err_name = folder + L"\\err.txt";
    exe_result result;
    handles h;
    switch (run.in) {
        case exe_input::file:
            write_file(in_name, run.input);
            h.in = open_inherited(in_name, GENERIC_READ, OPEN_EXISTING);
            break;
        case exe_input::pipe:
        case exe_input::slow_pipe:
            make_pipe(h.in, h.feed, true);
            break;
        case exe_input::directory:
            // A folder opened as a file: it has no bytes to read.
            h.in = open_inherited(folder, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
            break;
        case exe_input::none:
            break;
        case exe_input::nul:
            h.in = open_inherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
            break;
    }
    switch (run.out) {
        case exe_output::file:
            h.out = open_inherited(out_name, GENERIC_WRITE, CREATE_ALWAYS);
            break;
        case exe_output::pipe:
            make_pipe(h.out, h.drain, false);
            break;
        case exe_output::nul:
            h.out = open_inherited(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
            break;
        case exe_output::reader_gone:
            make_pipe(h.out, h.drain, false);
            // With the only reading end closed before the start, the child's writes fail; the null
            // drain also means no collecting thread.
            close_now(h.drain);
            break;
        case exe_output::full_disk:
            // Wine shows the host's full device as a file that is always full.
            h.out = open_inherited(L"Z:\\dev\\full", GENERIC_WRITE, OPEN_EXISTING);
            break;
        case exe_output::none:
            break;
        case exe_output::input_appended:
            // The input file must exist already, so this goes with exe_input::file. Append access
            // alone puts writes at the file's end, wherever that is by then.
            h.out = open_inherited(in_name, FILE_APPEND_DATA, OPEN_EXISTING);
            break;
        case exe_output::input_appended_at_its_end:
            h.out = open_inherited(in_name, FILE_APPEND_DATA, OPEN_EXISTING);
            // The child inherits this same open file, position included, so its first read starts
            // at the end.
            check(SetFilePointerEx(h.in, LARGE_INTEGER{}, nullptr, FILE_END) != 0,
                  "the input's position at its end");
            break;
        case exe_output::input_emptied:
            // Must come after the input was written and opened: the child then finds it empty.
            h.out = open_inherited(in_name, GENERIC_WRITE, TRUNCATE_EXISTING);
            break;
    }
    if (!run.no_error_handle) {
        h.err = open_inherited(err_name, GENERIC_WRITE, CREATE_ALWAYS);
        check(h.err != INVALID_HANDLE_VALUE, "create err.txt");
    }
    // A null handle passes, being a choice of the test; only a failed open ends the run here, with
    // started still false.
    if (h.in == INVALID_HANDLE_VALUE || h.out == INVALID_HANDLE_VALUE) return result;

    PROCESS_INFORMATION process{};
    if (run.no_wait_input) {
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        // Set before start, which closes our copy of this end. In this mode a read of an empty
        // pipe fails at once instead of waiting.
        check(SetNamedPipeHandleState(h.in, &mode, nullptr, nullptr) != 0, "PIPE_NOWAIT");
    }
    start(L"\"" + wide(verlix_exe_path()) + L"\"", h, process, run.one_processor);
    result.started = true;
    collected out;
    std::thread drain;
    // Draining begins before feeding: with a full output pipe the child would stop reading, and
    // both sides would wait for each other.
    if (h.drain != nullptr) drain = std::thread([&] { out.run(h.drain); });
    if (run.in == exe_input::slow_pipe) {
        result.lines_came_back =
            run.out == exe_output::file
                ? send_lines(h.feed, run.input, [&] { return file_size(out_name); })
                : send_lines(h.feed, run.input, [&] { return out.size(); });
        close_now(h.feed);
    } else if (run.no_wait_input) {
        // Pauses leave the pipe empty while the program reads it.
        const std::size_t piece = run.input.size() / 8 + 1;
        // At most 8 pieces: 1000 bytes give a piece of 126, so seven of those and one of 118. The
        // 1 added keeps the step above zero for short texts.
        for (std::size_t at = 0; at < run.input.size(); at += piece) {
            Sleep(50);
            if (!write_all(h.feed, std::string_view(run.input).substr(at, piece))) break;
        }
        close_now(h.feed);
    } else if (h.feed != nullptr) {
        write_all(h.feed, run.input);  // fails only if the program stopped reading
        // Closing our end is what ends the child's input; without it the wait below might not
        // return.
        close_now(h.feed);
    }
    result.status = wait_for(process.hProcess);
    // The child's exit closes the last writing end, so the thread finishes, and bytes can then be
    // read without the lock.
    if (drain.joinable()) drain.join();
    const bool into_input = run.out == exe_output::input_appended ||
                            run.out == exe_output::input_appended_at_its_end ||
                            run.out == exe_output::input_emptied;
    // Where the output went into the input file, the result holds whatever input is left there as
    // well. For the null device and the like it is empty.
    result.out = run.out == exe_output::file ? read_file(out_name)
                 : into_input                ? read_file(in_name)
                                             : out.bytes;
    result.err = read_file(err_name);
    for (const std::wstring& name : {in_name, out_name, err_name}) DeleteFileW(name.c_str());
    // Removes only an empty folder, so the files go first.
    RemoveDirectoryW(folder.c_str());
    return result;
}

exe_result run_through_cmd(const std::string& command, const std::string& input) {
    const std::wstring folder = fresh_folder();
    write_file(folder + L"\\in.txt", input);
    handles h;
    h.in = open_inherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
    h.out = open_inherited(folder + L"\\cmd-out.txt", GENERIC_WRITE, CREATE_ALWAYS);
    h.err = open_inherited(folder + L"\\cmd-err.txt", GENERIC_WRITE, CREATE_ALWAYS);
    // cmd strips the outermost pair of quotes and keeps those around the folder; /d lets cd change
    // the drive too.
    std::wstring line = L"cmd.exe /c \"cd /d \"" + folder + L"\" && ";
    line += wide(command) + L"\"";
    PROCESS_INFORMATION process{};
    start(line, h, process);
    exe_result result;
    result.started = true;
    result.status = wait_for(process.hProcess);
    result.out = read_file(folder + L"\\out.txt");
    // Holds what cmd or the command wrote without redirecting it: standard error first, then
    // standard output.
    result.err = read_file(folder + L"\\cmd-err.txt") + read_file(folder + L"\\cmd-out.txt");
    for (const wchar_t* name : {L"\\in.txt", L"\\out.txt", L"\\cmd-out.txt", L"\\cmd-err.txt"})
        DeleteFileW((folder + name).c_str());
    RemoveDirectoryW(folder.c_str());
    return result;
}
