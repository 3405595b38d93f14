// translate_file(): a file translated into another a piece at a time, in
// bounded memory whatever its size.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "translation.h"

// source and target are each a path (str, bytes, os.PathLike) or a binary
// file object. Returns the number of bytes written, or sets the error.
PyObject* translate_file(PyObject* source, PyObject* target, const options& o);
