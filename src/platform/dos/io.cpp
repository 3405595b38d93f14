// Reads and writes on the standard handles through DOS. DOS hands over the
// bytes as they are: the program's own input rules and CR LF output are
// the text mode, the same as on every other system.
#include "dos_calls.h"
#include "platform.h"

namespace platform {
namespace {
// DOS moves at most 64 KiB less one byte in one call.
constexpr std::size_t most_per_call = 0xfff0;

// DOS reports no error for a full disk: the write is just short.
constexpr int disk_full = 0x27;  // "insufficient disk space", as DOS 4 names it

bool is_character_device(int handle, unsigned also = 0) {
    const dos::result info = dos::device_information(handle);
    const unsigned wanted = dos::character_device | also;
    return info.error == 0 && (info.value & wanted) == wanted;
}

int write_all(int handle, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const unsigned count = n < most_per_call ? static_cast<unsigned>(n) : most_per_call;
        const dos::result put = dos::write(handle, data, count);
        if (put.error != 0) return put.error;
        if (put.value < count) return disk_full;
        data += count;
        n -= count;
    }
    return 0;
}
}  // namespace

// Nothing to set up or put back: DOS's console already reads lines with
// its own editing and ends them at Ctrl-Z, and Ctrl-C ends the program
// with nothing of the system's changed.
void start() {}
void finish() {}

read_result read_input(unsigned char* buffer, std::size_t size) {
    const unsigned count = size < most_per_call ? static_cast<unsigned>(size) : most_per_call;
    const dos::result got = dos::read(dos::standard_input, buffer, count);
    return {got.value, got.error};
}

bool input_would_wait() {
    // Only the keyboard makes a read wait; files and other devices answer
    // at once.
    return is_character_device(dos::standard_input, dos::console_input) &&
           !dos::input_ready(dos::standard_input);
}

// DOS names no file behind a handle: device information gives a file's
// drive, not which file it is, so two handles on one file cannot be told.
shared_file input_file_shared_with_output() { return {false, 0, 0}; }

int write_output(const unsigned char* data, std::size_t n) {
    return write_all(dos::standard_output, data, n);
}

int close_output() {
    // A handle that is not open has nothing to report.
    const int error = dos::close(dos::standard_output);
    return error == dos::invalid_handle ? 0 : error;
}

void write_error_text(const char* text, std::size_t n) {
    write_all(dos::standard_error, reinterpret_cast<const unsigned char*>(text), n);
}

bool output_is_character_device() { return is_character_device(dos::standard_output); }
}  // namespace platform
