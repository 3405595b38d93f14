// A str with characters past ASCII, translated a piece at a time into the
// result, with no UTF-8 copy of the whole. The library's rules give every
// character past ASCII the part of a word boundary that passes through
// unchanged; so in the bytes handed to it such a character stands as one
// byte that is a boundary too, and in the output it is put back.
#include <cstring>

#include "input_rules.h"
#include "text.h"

namespace {
constexpr unsigned char stand_in = 0x80;
constexpr std::size_t wide_piece = 16 * 1024;  // characters at a time
constexpr std::size_t no_surrogate = static_cast<std::size_t>(-1);

// The room one piece needs, for pieces of at most k characters.
struct scratch_room {
    Py_UCS4* wide;  // the piece's characters past ASCII, in order
    unsigned char* in;
    unsigned char* out;  // VERLIX_BUFFER_SIZE(k)
    std::size_t k;
};

std::size_t scratch_size(std::size_t k) { return k * sizeof(Py_UCS4) + k + VERLIX_BUFFER_SIZE(k); }

scratch_room scratch_in(void* room, std::size_t k) {
    auto* wide = static_cast<Py_UCS4*>(room);
    auto* in = reinterpret_cast<unsigned char*>(wide + k);
    return {wide, in, in + k, k};
}

// A lone surrogate has no UTF-8: such a str is refused as its encoding
// to UTF-8 refuses it.
template <typename Char>
bool is_surrogate(Char c) {
    return sizeof(Char) > 1 && c >= 0xD800 && c <= 0xDFFF;
}

// Translates n characters at in into out, which has room for
// VERLIX_MAX_OUTPUT_CRLF(n). Returns the characters written, or stops at
// the first surrogate and says where. Calls nothing of Python's.
template <typename Char>
std::size_t translate_chars(progress& p, const Char* in, std::size_t n, Char* out, const options& o,
                            const scratch_room& s, std::size_t& surrogate_at) {
    std::size_t written = 0;
    std::size_t done = 0;
    while (done < n && !p.ended) {
        const std::size_t take = n - done < s.k ? n - done : s.k;
        std::size_t wides = 0;
        for (std::size_t i = 0; i < take; ++i) {
            const Char c = in[done + i];
            if (c < 0x80) {
                s.in[i] = static_cast<unsigned char>(c);
                continue;
            }
            if (is_surrogate(c)) {
                surrogate_at = done + i;
                return 0;
            }
            s.wide[wides++] = c;
            s.in[i] = stand_in;
        }
        const std::size_t kept = o.dos ? apply_input_rules(s.in, take, p.ended) : take;
        const std::size_t made = verlix_translate(&p.state, s.in, kept, s.out, flags_for(o));
        for (std::size_t j = 0, next = 0; j < made; ++j)
            out[written + j] = s.out[j] == stand_in ? static_cast<Char>(s.wide[next++]) : s.out[j];
        written += made;
        done += take;
    }
    // The rest, after a Ctrl-Z, is not translated, but is refused all the
    // same if UTF-8 cannot hold it.
    for (; done < n; ++done)
        if (is_surrogate(in[done])) {
            surrogate_at = done;
            return 0;
        }
    return written;
}

std::size_t translate_kind(int kind, progress& p, const void* in, std::size_t n, void* out,
                           const options& o, const scratch_room& s, std::size_t& surrogate_at) {
    switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return translate_chars(p, static_cast<const Py_UCS1*>(in), n, static_cast<Py_UCS1*>(out), o, s,
                                   surrogate_at);
        case PyUnicode_2BYTE_KIND:
            return translate_chars(p, static_cast<const Py_UCS2*>(in), n, static_cast<Py_UCS2*>(out), o, s,
                                   surrogate_at);
        default:
            return translate_chars(p, static_cast<const Py_UCS4*>(in), n, static_cast<Py_UCS4*>(out), o, s,
                                   surrogate_at);
    }
}

void set_surrogate_error(PyObject* str, std::size_t at) {
    const Py_ssize_t start = static_cast<Py_ssize_t>(at);
    Py_ssize_t end = start + 1;
    const int kind = PyUnicode_KIND(str);
    const void* data = PyUnicode_DATA(str);
    while (end < PyUnicode_GET_LENGTH(str) && is_surrogate(PyUnicode_READ(kind, data, end))) ++end;
    PyObject* error = PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", "utf-8", str, start, end,
                                            "surrogates not allowed");
    if (error == nullptr) return;
    PyErr_SetObject(PyExc_UnicodeEncodeError, error);
    Py_DECREF(error);
}

// A str holds its characters in the narrowest form they fit. The result
// keeps the text's form, which fits it while every character past ASCII
// goes through; when a Ctrl-Z has cut some off, it may need a narrower one.
bool in_narrowest_form(PyObject* result, std::size_t length) {
    const int kind = PyUnicode_KIND(result);
    const void* data = PyUnicode_DATA(result);
    Py_UCS4 top = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c > top) top = c;
    }
    const int needed = top < 0x100 ? PyUnicode_1BYTE_KIND : top < 0x10000 ? PyUnicode_2BYTE_KIND : PyUnicode_4BYTE_KIND;
    return needed == kind && (kind != PyUnicode_1BYTE_KIND || top >= 0x80);
}
}  // namespace

PyObject* translate_wide_str(const text& t, progress& p, const options& o) {
    const int kind = PyUnicode_KIND(t.object);
    const std::size_t room = VERLIX_MAX_OUTPUT_CRLF(t.size);  // in characters
    if (room > static_cast<std::size_t>(PY_SSIZE_T_MAX) / 4) return PyErr_NoMemory();
    const std::size_t k = t.size < wide_piece ? t.size : wide_piece;
    void* scratch = PyMem_RawMalloc(scratch_size(k));
    if (scratch == nullptr) return PyErr_NoMemory();
    PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(room), PyUnicode_MAX_CHAR_VALUE(t.object));
    if (result == nullptr) {
        PyMem_RawFree(scratch);
        return nullptr;
    }
    void* out = PyUnicode_DATA(result);
    prefer_large_pages(out, room * static_cast<std::size_t>(kind));

    progress after = p;
    std::size_t surrogate_at = no_surrogate;
    std::size_t written;
    const scratch_room s = scratch_in(scratch, k);
    if (t.size >= release_gil_from) {
        Py_BEGIN_ALLOW_THREADS
        written = translate_kind(kind, after, t.data, t.size, out, o, s, surrogate_at);
        Py_END_ALLOW_THREADS
    } else {
        written = translate_kind(kind, after, t.data, t.size, out, o, s, surrogate_at);
    }
    PyMem_RawFree(scratch);
    if (surrogate_at != no_surrogate) {
        Py_DECREF(result);
        set_surrogate_error(t.object, surrogate_at);
        return nullptr;
    }

    const auto length = static_cast<Py_ssize_t>(written);
    if (after.ended && !p.ended && !in_narrowest_form(result, written)) {
        PyObject* narrower = PyUnicode_FromKindAndData(kind, out, length);
        Py_DECREF(result);
        if (narrower == nullptr) return nullptr;
        result = narrower;
    } else if (PyUnicode_Resize(&result, length) != 0) {
        Py_DECREF(result);  // on failure the str is still there, and still ours
        return nullptr;
    }
    p = after;
    return result;
}
