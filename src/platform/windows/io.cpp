// Reads and writes on the standard handles. The handles are used directly,
// never through the C runtime's streams, so every byte goes through as it
// is: the runtime's text mode would turn the program's CR LF into CR CR LF
// and stop reading at a Ctrl-Z of its own accord.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform.h"
#include "reader_gone.h"

namespace platform {
namespace {
// Set once a write has found that nobody reads the output any more.
std::atomic<bool> output_reader_gone{false};

HANDLE input_handle() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE output_handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool is_console(HANDLE h) {
    DWORD mode;
    return GetConsoleMode(h, &mode) != 0;
}

// Older consoles refuse a single read or write much larger than 64 KiB
// (ERROR_NOT_ENOUGH_MEMORY); other handles take a whole block at once.
DWORD largest_transfer(HANDLE h, std::size_t wanted) {
    const std::size_t most = is_console(h) ? std::size_t{16} * 1024 : std::size_t{1} << 30;
    return static_cast<DWORD>(wanted < most ? wanted : most);
}

// Whether a read of the pipe would wait. Only a pipe of Windows' own can
// be looked into: a socket cannot, nor under wine a pipe or FIFO of the
// host's (ERROR_NOT_SUPPORTED, even once its writer has gone). Where it
// cannot be told, the answer is that it would wait: what is held is then
// written before the read, which costs a few more writes, where the other
// answer would hold the output for as long as the writer pauses.
bool pipe_would_wait(HANDLE in) {
    DWORD waiting = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) return waiting == 0;
    switch (GetLastError()) {
        case ERROR_BROKEN_PIPE:         // the writer has closed its end: the input ends
        case ERROR_PIPE_NOT_CONNECTED:  // a named pipe's server has gone: the read fails
            return false;
        default:
            return true;
    }
}

int write_all(HANDLE h, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(h, data, largest_transfer(h, n), &put, nullptr))
            return static_cast<int>(GetLastError());
        // A pipe left in no-wait mode by the parent takes nothing while it
        // is full: give the reader a moment and offer the rest again.
        if (put == 0) Sleep(1);
        data += put;
        n -= put;
    }
    return 0;
}
}  // namespace

read_result read_input(unsigned char* buffer, std::size_t size) {
    const HANDLE in = input_handle();
    for (;;) {
        DWORD got = 0;
        // At a console, ReadFile returns one typed line when Enter is
        // pressed, and nothing at all for a line that starts with Ctrl-Z.
        if (ReadFile(in, buffer, largest_transfer(in, size), &got, nullptr)) return {got, 0};
        const DWORD error = GetLastError();
        switch (error) {
            case ERROR_BROKEN_PIPE:  // the writer has closed its end
            case ERROR_HANDLE_EOF:
                return {0, 0};
            case ERROR_NO_DATA:  // a pipe in no-wait mode, empty for now
                Sleep(1);
                continue;
            case ERROR_OPERATION_ABORTED:  // Ctrl-C at the console; its handler ends the run
                continue;
            default:
                return {0, static_cast<int>(error)};
        }
    }
}

bool input_would_wait() {
    const HANDLE in = input_handle();
    switch (GetFileType(in)) {
        case FILE_TYPE_DISK:
            // A file: a read returns what there is, or the end, at once.
            return false;
        case FILE_TYPE_PIPE:
            return pipe_would_wait(in);
        default:
            // A console waits for Enter, a serial line for what comes next;
            // the null device ends at once, but nothing is held when a read
            // ends the input, so it costs nothing to count it with them.
            // Nor can anything else be told.
            return true;
    }
}

// Which file an open handle is: its volume's serial number and its number
// there, as the system gives them (128 bits since Windows 8, which wine
// gives for the host's files too; 64 before).
bool file_identity(HANDLE h, FILE_ID_INFO& id) {
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {};
    id.VolumeSerialNumber = info.dwVolumeSerialNumber;
    const DWORD index[2] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(id.FileId.Identifier, index, sizeof index);
    return true;
}

shared_file input_file_shared_with_output() {
    const HANDLE in = input_handle(), out = output_handle();
    FILE_ID_INFO a, b;
    FILE_STANDARD_INFO file;
    if (GetFileType(in) != FILE_TYPE_DISK || GetFileType(out) != FILE_TYPE_DISK ||
        !file_identity(in, a) || !file_identity(out, b) ||
        !GetFileInformationByHandleEx(in, FileStandardInfo, &file, sizeof file) || file.Directory ||
        a.VolumeSerialNumber != b.VolumeSerialNumber ||
        std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) != 0)
        return {false, 0, 0};
    // A position that cannot be told counts as the start.
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(in, LARGE_INTEGER{}, &position, FILE_CURRENT)) position.QuadPart = 0;
    return {true, static_cast<unsigned long long>(position.QuadPart),
            static_cast<unsigned long long>(file.EndOfFile.QuadPart)};
}

int write_output(const unsigned char* data, std::size_t n) {
    const int error = write_all(output_handle(), data, n);
    if (reader_gone(error)) output_reader_gone = true;
    return error;
}

int close_output() {
    const HANDLE out = output_handle();
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return 0;  // there was none
    if (CloseHandle(out)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_HANDLE ? 0 : static_cast<int>(error);
}

void write_error_text(const char* text, std::size_t n) {
    // Once the output's reader has gone, the run ends as quietly as where
    // the system ends such a writer: the message of that failed write is
    // not for anyone.
    if (output_reader_gone) return;
    write_all(GetStdHandle(STD_ERROR_HANDLE), reinterpret_cast<const unsigned char*>(text), n);
}

bool output_is_character_device() { return GetFileType(output_handle()) == FILE_TYPE_CHAR; }
}  // namespace platform
