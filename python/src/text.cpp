#include "text.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
PyObject* empty_like(const text& t) {
    return t.is_str ? PyUnicode_New(0, 0) : PyBytes_FromStringAndSize(nullptr, 0);
}

// Bytes, or a str of ASCII (whose translation is ASCII too): translated
// straight into the result object, reserved once at the library's bound
// and shrunk in place to what was written.
PyObject* translate_into_result(const text& t, progress& p, const options& o) {
    const std::size_t room = room_for(t.size, o.dos);
    if (room > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
    unsigned char* scratch = nullptr;
    if (o.dos) {
        scratch = static_cast<unsigned char*>(PyMem_RawMalloc(t.size < rules_piece ? t.size : rules_piece));
        if (scratch == nullptr) return PyErr_NoMemory();
    }
    PyObject* result = t.is_str ? PyUnicode_New(static_cast<Py_ssize_t>(room), 127)
                                : PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(room));
    if (result == nullptr) {
        PyMem_RawFree(scratch);
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(t.is_str ? PyUnicode_DATA(result) : PyBytes_AS_STRING(result));
    prefer_large_pages(out, room);

    progress after = p;
    const auto* in = static_cast<const unsigned char*>(t.data);
    std::size_t written;
    if (t.size >= release_gil_from) {
        Py_BEGIN_ALLOW_THREADS
        written = translate_bytes(after, in, t.size, out, o, scratch);
        Py_END_ALLOW_THREADS
    } else {
        written = translate_bytes(after, in, t.size, out, o, scratch);
    }
    PyMem_RawFree(scratch);

    const auto length = static_cast<Py_ssize_t>(written);
    if (t.is_str) {
        // On failure the str is still there, and still ours.
        if (PyUnicode_Resize(&result, length) != 0) {
            Py_DECREF(result);
            return nullptr;
        }
    } else if (_PyBytes_Resize(&result, length) != 0) {  // on failure, freed
        return nullptr;
    }
    p = after;
    return result;
}
}  // namespace

// Notes on the error set now which argument it came from, keeping the
// error itself: its type, its message and what it holds.
void note_argument_in_error(const char* function, const char* argument) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    PyObject* note = PyUnicode_FromFormat("raised for %s() argument '%s'", function, argument);
    PyObject* added = note ? PyObject_CallMethod(value, "add_note", "O", note) : nullptr;
    Py_XDECREF(note);
    if (added == nullptr) PyErr_Clear();  // the note is lost, not the error
    Py_XDECREF(added);
    PyErr_Restore(type, value, traceback);
}

void release_text(text& t) {
    if (t.has_view) PyBuffer_Release(&t.view);
    t.has_view = false;
}

bool get_text(PyObject* obj, const char* function, const char* argument, text& t) {
    t.object = obj;
    t.has_view = false;
    if (PyUnicode_Check(obj)) {
        if (PyUnicode_READY(obj) != 0) return false;
        // The characters themselves, in the str's own form: an ASCII str's
        // are its UTF-8, and the others are translated a piece at a time,
        // so that no UTF-8 copy is made, nor kept inside the str.
        t.data = PyUnicode_DATA(obj);
        t.size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj));
        t.is_str = true;
        return true;
    }
    t.is_str = false;
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str or a bytes-like object, not %.200s",
                     function, argument, Py_TYPE(obj)->tp_name);
        return false;
    }
    // Strides asked for, so that an exporter gives a view that is not one
    // run of bytes instead of refusing it; an exporter that cannot give a
    // view at all (a released memoryview, a closed mmap) has its own error
    // kept.
    if (PyObject_GetBuffer(obj, &t.view, PyBUF_STRIDED_RO) != 0) {
        note_argument_in_error(function, argument);
        return false;
    }
    if (!PyBuffer_IsContiguous(&t.view, 'C')) {
        PyBuffer_Release(&t.view);
        PyErr_Format(PyExc_TypeError,
                     "%s() argument '%s' must be str or a contiguous bytes-like object, not a "
                     "non-contiguous %.200s",
                     function, argument, Py_TYPE(obj)->tp_name);
        return false;
    }
    t.has_view = true;
    t.data = t.view.buf;
    t.size = static_cast<std::size_t>(t.view.len);
    return true;
}

PyObject* translate_text(const text& t, progress& p, const options& o) {
    const bool wide = t.is_str && !PyUnicode_IS_ASCII(t.object);
    if (wide) return translate_wide_str(t, p, o);
    if (t.size == 0 || (o.dos && p.ended)) return empty_like(t);
    return translate_into_result(t, p, o);
}

// Where the cost of a large result is the first touch of each page (on
// memory new to the process), one fault then maps 2 MiB instead of 4 KiB.
// Only whole pages inside the room are named; a refusal changes nothing
// but the speed.
void prefer_large_pages(void* room, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t large_pages_from = 8 * 1024 * 1024;
    if (size < large_pages_from) return;
    constexpr std::uintptr_t page = 4096;
    const auto start = (reinterpret_cast<std::uintptr_t>(room) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(room) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)room;
    (void)size;
#endif
}
