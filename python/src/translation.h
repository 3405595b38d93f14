// What every entry of the module shares: the options of a translation, the
// room its output needs, and one piece translated under them.
#pragma once

#include <cstddef>

#include "input_rules.h"
#include "verlix.h"

struct options {
    bool crlf;
    bool dos;  // the program's input rules, and CR LF out
};

inline unsigned flags_for(const options& o) { return translation_flags(o.crlf, o.dos); }

// The input rules work in place, and the caller's text is not ours to
// change: under them a text goes through scratch room, this much at a time.
inline constexpr std::size_t rules_piece = 64 * 1024;

// The output room n input bytes need, reserved once. The input rules feed
// the library in pieces, and a piece after the first may begin with a
// suffix carried over in the state, so they need one byte's room more.
inline std::size_t room_for(std::size_t n, bool dos) {
    return dos ? VERLIX_BUFFER_SIZE(n + 1) : VERLIX_BUFFER_SIZE(n);
}

// Where one translation goes on from, and where it ends: the library's
// state and, under the input rules, whether a Ctrl-Z has ended the text.
struct progress {
    verlix_state state;
    bool ended;
};

// A text at its start: the library's state new, no Ctrl-Z met.
inline progress text_start() {
    progress p{};
    verlix_init(&p.state);
    return p;
}

// Texts at least this long (bytes or characters) are translated with the
// GIL released; for shorter ones giving it up and taking it back would
// cost more than the translation.
inline constexpr std::size_t release_gil_from = 64 * 1024;

// These translate n bytes at in into out, which has room_for(n, o.dos)
// bytes, and return the bytes written. They call nothing of Python's, and
// may run without the GIL.

// For bytes that are the caller's to change: under the input rules they
// are changed in place.
std::size_t translate_own_bytes(progress& p, unsigned char* in, std::size_t n, unsigned char* out,
                                const options& o);

// For bytes that are not: under the input rules they go through scratch
// (rules_piece bytes).
std::size_t translate_bytes(progress& p, const unsigned char* in, std::size_t n, unsigned char* out,
                            const options& o, unsigned char* scratch);
