// A text as the caller gives it to translate() or push(): a str, or any
// object with the buffer protocol; and its translation into a new object
// of its kind.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "translation.h"

struct text {
    PyObject* object;
    const void* data;  // the bytes, or the str's characters in its own kind
    std::size_t size;  // in bytes, or in characters
    bool is_str;
    bool has_view;
    Py_buffer view;
};

// Notes on the error set now which argument it came from, keeping the
// error itself: its type, its message and what it holds.
void note_argument_in_error(const char* function, const char* argument);

// Fills t from obj; or sets the error, naming the argument, and returns false.
bool get_text(PyObject* obj, const char* function, const char* argument, text& t);
void release_text(text& t);

// The translation of t from p: str for str and bytes for the rest. p moves
// on only when a result is given; on an error it is as before.
PyObject* translate_text(const text& t, progress& p, const options& o);

// A large result is written into memory new to the process: where the
// system has large pages only on request, asks for them over room.
void prefer_large_pages(void* room, std::size_t size);

// The translation of a str with characters past ASCII (wide_text.cpp).
PyObject* translate_wide_str(const text& t, progress& p, const options& o);
