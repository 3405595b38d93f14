// The library's interface for JavaScript. WebAssembly code sees only its
// own memory, so text goes in and out through two static buffers there, a
// piece of at most piece_size bytes at a time, with the two-byte state in
// a third; the JavaScript side copies each piece in and its translation out.
#include <cstddef>

#include "banner.h"
#include "failure_message.h"
#include "input_rules.h"
#include "kernels.h"
#include "verlix.h"

namespace {
constexpr std::size_t piece_size = std::size_t{1} << 20;
unsigned char input[piece_size];
unsigned char output[VERLIX_BUFFER_SIZE(piece_size)];
verlix_state state;
bool ended;  // whether the last pass of the input rules met a Ctrl-Z
}  // namespace

extern "C" {
unsigned char* verlix_js_input() { return input; }
unsigned char* verlix_js_output() { return output; }
std::size_t verlix_js_piece_size() { return piece_size; }
verlix_state* verlix_js_state() { return &state; }

// Translates the n bytes at the start of the input buffer into the output
// buffer, with CR LF out if asked for or under the program's rules
// (program_rules), and returns the count written. path is -1 for the path
// chosen for this engine, or an index into the paths this build has (for
// the tests and the benchmark, which compare them all).
std::size_t verlix_js_translate(std::size_t n, bool crlf, bool program_rules, int path) {
    const unsigned flags = translation_flags(crlf, program_rules);
    if (path < 0) return verlix_translate(&state, input, n, output, flags);
    if (n == 0) return 0;
    return verlix::translation_paths[path].translate(state, input, n, output,
                                                     (flags & VERLIX_CRLF) != 0);
}

// The largest text one call of the package's translate() takes: its output
// is reserved at its most, and for 1 GiB that is 2 GiB and 2 bytes, which
// this build's 32-bit size_t counts and typed arrays hold in every engine
// the package allows. More goes through a Translator in pieces.
std::size_t verlix_js_largest_input() { return std::size_t{1} << 30; }

// The most bytes a text of n bytes can give under these rules, however it
// is cut into pieces (n at most the largest input, so that the count fits).
std::size_t verlix_js_most_output(std::size_t n, bool crlf, bool program_rules) {
    return translation_flags(crlf, program_rules) != 0 ? VERLIX_MAX_OUTPUT_CRLF(n)
                                                       : VERLIX_MAX_OUTPUT(n);
}

// The program's input rules on the n bytes of the input buffer, in place:
// returns how many remain; verlix_js_ended then tells whether a Ctrl-Z
// ended the text there.
std::size_t verlix_js_input_rules(std::size_t n) {
    ended = false;
    return apply_input_rules(input, n, ended);
}
int verlix_js_ended() { return ended ? 1 : 0; }

// The program's title and usage, zero-terminated, as it writes them on
// standard error, for the command in Node to write the same.
const char* verlix_js_banner() { return banner; }

// The program's line for a failure to read its input (write_output 0) or
// to write its output (1), with the reason: the zero-terminated text at the
// start of the input buffer.
const char* verlix_js_failure(bool write_output) {
    static char message[256];
    input[piece_size - 1] = 0;
    compose_failure(message, write_output ? cannot_write_output : cannot_read_input,
                    reinterpret_cast<const char*>(input));
    return message;
}

// The reason the program gives where its input is the file it writes.
const char* verlix_js_same_file_reason() { return same_file_reason; }

std::size_t verlix_js_path_count() { return verlix::translation_path_count; }
const char* verlix_js_path_name(std::size_t path) { return verlix::translation_paths[path].name; }
}
