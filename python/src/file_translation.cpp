// Paths are opened here and read and written without the GIL; file
// objects are called through their methods, with it. Either way the GIL is
// given up while each piece is translated, and taken back between pieces,
// when signals are looked at (so Ctrl-C stops a long run).
#include "file_translation.h"

#include "text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// The program's own block: the piece and its translation stay in cache.
constexpr std::size_t file_piece = 256 * 1024;

// One end of the translation.
struct file_end {
    PyObject* given;       // as the caller gave it (borrowed)
    int fd;                // opened here from a path, or -1
    PyObject* method;      // readinto, read or write of a file object
    bool by_readinto;
};

bool is_path(PyObject* obj) {
    return PyUnicode_Check(obj) || PyBytes_Check(obj) ||
           PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__fspath__");
}

// A system call that may be interrupted by a signal, made without the GIL;
// between tries the signals are looked at (a handler may raise). Returns
// the call's result, or -1 with errno set (0 when a handler raised).
template <typename Call>
long long without_gil(Call call) {
    for (;;) {
        long long result;
        Py_BEGIN_ALLOW_THREADS
        result = call();
        Py_END_ALLOW_THREADS
        if (result >= 0 || errno != EINTR) return result;
        if (PyErr_CheckSignals() != 0) {
            errno = 0;
            return -1;
        }
    }
}

void set_os_error(const file_end& end) {
    if (errno != 0) PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, end.given);
}

// A file object that does not block returns None for "nothing now", from
// read(), readinto() and write() alike: BlockingIOError.
void set_would_block() {
    errno = EAGAIN;
    PyErr_SetFromErrno(PyExc_OSError);
}

// What a file object's method raised. A TypeError is most often a text
// file given for a binary one, and its own message (string argument
// expected, got 'memoryview') names neither the argument nor the method:
// it is raised again as a TypeError that names them, with the method's
// own as its cause. Any other error is kept, with a note naming the
// argument.
void blame_method(const char* argument, const char* method) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
        note_argument_in_error("translate_file", argument);
        return;
    }
    PyObject *type, *cause, *traceback;
    PyErr_Fetch(&type, &cause, &traceback);
    PyErr_NormalizeException(&type, &cause, &traceback);
    if (traceback != nullptr) PyException_SetTraceback(cause, traceback);
    Py_DECREF(type);
    Py_XDECREF(traceback);
    PyErr_Format(PyExc_TypeError,
                 "translate_file() argument '%s' must be a binary file: %s() raised %s: %S",
                 argument, method, Py_TYPE(cause)->tp_name, cause);
    PyObject* named;
    PyErr_Fetch(&type, &named, &traceback);
    PyErr_NormalizeException(&type, &named, &traceback);
    if (named != nullptr && PyErr_GivenExceptionMatches(named, PyExc_TypeError)) {
        Py_INCREF(cause);
        PyException_SetCause(named, cause);  // each steals the reference it is given
        PyException_SetContext(named, cause);
    } else {
        Py_DECREF(cause);  // str() of the method's error failed: that error is raised
    }
    PyErr_Restore(type, named, traceback);
}

bool open_path(file_end& end, int flags) {
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter(end.given, &bytes)) return false;
    const char* path = PyBytes_AS_STRING(bytes);
    end.fd = static_cast<int>(without_gil([&] { return open(path, flags | O_CLOEXEC, 0666); }));
    Py_DECREF(bytes);
    if (end.fd < 0) {
        set_os_error(end);
        return false;
    }
    return true;
}

bool find_method(file_end& end, const char* name) {
    end.method = PyObject_GetAttrString(end.given, name);
    if (end.method != nullptr) return true;
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) PyErr_Clear();
    return false;
}

bool open_source(file_end& end) {
    if (is_path(end.given)) {
        if (!open_path(end, O_RDONLY)) return false;
        // A directory opens, and fails only when read: refused before the
        // target is made.
        struct stat status;
        if (fstat(end.fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            set_os_error(end);
            return false;
        }
        return true;
    }
    end.by_readinto = find_method(end, "readinto");
    if (end.by_readinto || (!PyErr_Occurred() && find_method(end, "read"))) return true;
    if (!PyErr_Occurred())
        PyErr_Format(PyExc_TypeError,
                     "translate_file() argument 'source' must be a path or a binary file object, not %.200s",
                     Py_TYPE(end.given)->tp_name);
    return false;
}

// What a file object's fileno() raises when it has no descriptor: a file
// in memory (io.UnsupportedOperation, an OSError), one without the method,
// or one closed (ValueError). Anything else (KeyboardInterrupt,
// MemoryError, ...) is the caller's to see.
bool says_no_descriptor() {
    return PyErr_ExceptionMatches(PyExc_OSError) || PyErr_ExceptionMatches(PyExc_AttributeError) ||
           PyErr_ExceptionMatches(PyExc_ValueError);
}

// The descriptor under an end: the one opened here, or a file object's
// fileno(); -1 when it has none (a BytesIO, say). False with the error
// set when fileno() raised something else or answered what is no number.
bool descriptor_of(const file_end& end, const char* argument, int& fd) {
    fd = end.fd;
    if (end.fd >= 0 || is_path(end.given)) return true;
    PyObject* number = PyObject_CallMethod(end.given, "fileno", nullptr);
    if (number == nullptr) {
        if (!says_no_descriptor()) {
            note_argument_in_error("translate_file", argument);
            return false;
        }
        PyErr_Clear();
        return true;
    }
    const long got = PyLong_AsLong(number);
    Py_DECREF(number);
    if (got == -1 && PyErr_Occurred()) {
        note_argument_in_error("translate_file", argument);
        return false;
    }
    if (got >= 0 && got <= INT32_MAX) fd = static_cast<int>(got);
    return true;
}

// Whether two descriptors are on one regular file (a pipe or a terminal
// may well be both ends).
bool same_regular_file(int a, int b) {
    struct stat first, second;
    return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISREG(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The source and the target one file, by a path, a link or a file object:
// emptying it would lose the text before it is read, and writing into it
// as it is read would overtake the reading.
bool refuse_same_file(const file_end& end, const file_end& source) {
    int source_fd, target_fd;
    if (!descriptor_of(source, "source", source_fd) || !descriptor_of(end, "target", target_fd))
        return false;
    if (!same_regular_file(source_fd, target_fd)) return true;
    PyErr_SetString(PyExc_ValueError, "translate_file() source and target are the same file");
    return false;
}

// A target file object: its write(), before anything is read.
bool find_target(file_end& end, const file_end& source) {
    if (is_path(end.given)) return true;  // opened once the source has been read
    if (find_method(end, "write")) return refuse_same_file(end, source);
    if (!PyErr_Occurred())
        PyErr_Format(PyExc_TypeError,
                     "translate_file() argument 'target' must be a path or a binary file object, not %.200s",
                     Py_TYPE(end.given)->tp_name);
    return false;
}

// A target path is created, or emptied once it is known not to be the
// source; only once the source's first piece has been read, so that a
// source that cannot be read leaves it as it was.
bool open_target(file_end& end, const file_end& source) {
    if (end.method != nullptr || end.fd >= 0) return true;
    if (!open_path(end, O_WRONLY | O_CREAT)) return false;
    struct stat status;
    if (fstat(end.fd, &status) != 0) {
        set_os_error(end);
        return false;
    }
    if (!S_ISREG(status.st_mode)) return true;  // a pipe or a device: nothing to empty
    if (!refuse_same_file(end, source)) return false;
    if (without_gil([&] { return ftruncate(end.fd, 0); }) != 0) {
        set_os_error(end);
        return false;
    }
    return true;
}

// What the source's readinto() or read() answered, or null with the error
// set: its own error, blamed on the source, or None (a source that would
// wait) as BlockingIOError.
PyObject* answer_of_source(PyObject* got, const char* method) {
    if (got == nullptr) {
        blame_method("source", method);
        return nullptr;
    }
    if (got == Py_None) {
        Py_DECREF(got);
        set_would_block();
        return nullptr;
    }
    return got;
}

// Reads the next piece into in (file_piece bytes). Returns the bytes read,
// 0 at the end, or -1 with the error set.
Py_ssize_t read_piece(const file_end& source, PyObject* in_array, unsigned char* in) {
    if (source.fd >= 0) {
        const long long got = without_gil([&] { return read(source.fd, in, file_piece); });
        if (got < 0) set_os_error(source);
        return static_cast<Py_ssize_t>(got);
    }
    if (source.by_readinto) {
        PyObject* got = answer_of_source(PyObject_CallOneArg(source.method, in_array), "readinto");
        if (got == nullptr) return -1;
        const Py_ssize_t n = PyLong_AsSsize_t(got);
        Py_DECREF(got);
        if (n == -1 && PyErr_Occurred()) return -1;
        if (n < 0 || static_cast<std::size_t>(n) > file_piece) {
            PyErr_Format(PyExc_ValueError, "translate_file() source's readinto() returned %zd for %zu bytes", n,
                         file_piece);
            return -1;
        }
        return n;
    }
    PyObject* got = answer_of_source(
        PyObject_CallFunction(source.method, "n", static_cast<Py_ssize_t>(file_piece)), "read");
    if (got == nullptr) return -1;
    Py_buffer view;
    if (PyUnicode_Check(got) || PyObject_GetBuffer(got, &view, PyBUF_SIMPLE) != 0) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError,
                         "translate_file() argument 'source' must be a binary file: read() gave %.200s",
                         Py_TYPE(got)->tp_name);
        Py_DECREF(got);
        return -1;
    }
    Py_ssize_t n = view.len;
    if (static_cast<std::size_t>(n) > file_piece) {
        PyErr_Format(PyExc_ValueError, "translate_file() source's read() gave %zd bytes for %zu", n, file_piece);
        n = -1;
    } else {
        std::memcpy(in, view.buf, static_cast<std::size_t>(n));
    }
    PyBuffer_Release(&view);
    Py_DECREF(got);
    return n;
}

// Writes all n bytes of out. A file object's write() is given the rest
// again while it says it took less. None is what a file that does not
// block says when it took nothing: the rest would be lost, so it is
// BlockingIOError, as io's own buffered writer has it.
bool write_piece(const file_end& target, PyObject* out_array, const unsigned char* out, std::size_t n) {
    if (target.fd >= 0) {
        for (std::size_t done = 0; done < n;) {
            const long long put = without_gil([&] { return write(target.fd, out + done, n - done); });
            if (put < 0) {
                set_os_error(target);
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        return true;
    }
    PyObject* whole = PyMemoryView_FromObject(out_array);
    if (whole == nullptr) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < n;) {
        PyObject* rest = PySequence_GetSlice(whole, static_cast<Py_ssize_t>(done), static_cast<Py_ssize_t>(n));
        PyObject* put = rest ? PyObject_CallOneArg(target.method, rest) : nullptr;
        Py_XDECREF(rest);
        if (put == nullptr) {
            blame_method("target", "write");
            ok = false;
        } else if (put == Py_None) {
            set_would_block();
            ok = false;
        } else {
            const Py_ssize_t taken = PyNumber_AsSsize_t(put, PyExc_ValueError);
            if (taken == -1 && PyErr_Occurred()) {
                note_argument_in_error("translate_file", "target");
                ok = false;
            } else if (taken <= 0 || static_cast<std::size_t>(taken) > n - done) {
                PyErr_Format(PyExc_ValueError, "translate_file() target's write() returned %zd for %zu bytes", taken,
                             n - done);
                ok = false;
            } else {
                done += static_cast<std::size_t>(taken);
            }
        }
        Py_XDECREF(put);
    }
    Py_DECREF(whole);
    return ok;
}

// The loop itself, once the source is open and a target file object found
// (a target path is opened after the first read). Returns false with the
// error set.
bool translate_pieces(const file_end& source, file_end& target, const options& o,
                      std::uint64_t& total) {
    // The pieces' room is Python's, so that a file object that keeps what
    // it was given (against the rules of io) keeps it alive; and it is held
    // as a buffer throughout, so that no one can resize it.
    PyObject* in_array = PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(file_piece));
    PyObject* out_array = in_array ? PyByteArray_FromStringAndSize(
                                         nullptr, static_cast<Py_ssize_t>(VERLIX_BUFFER_SIZE(file_piece)))
                                   : nullptr;
    Py_buffer in_view, out_view;
    bool ok = out_array != nullptr && PyObject_GetBuffer(in_array, &in_view, PyBUF_WRITABLE) == 0;
    if (ok && PyObject_GetBuffer(out_array, &out_view, PyBUF_WRITABLE) != 0) {
        PyBuffer_Release(&in_view);
        ok = false;
    }
    if (!ok) {
        Py_XDECREF(in_array);
        Py_XDECREF(out_array);
        return false;
    }
    auto* in = static_cast<unsigned char*>(in_view.buf);
    auto* out = static_cast<unsigned char*>(out_view.buf);
    progress p = text_start();
    while (ok && !p.ended) {
        const Py_ssize_t got = read_piece(source, in_array, in);
        if (got < 0 || !open_target(target, source)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        std::size_t made;
        Py_BEGIN_ALLOW_THREADS
        made = translate_own_bytes(p, in, static_cast<std::size_t>(got), out, o);
        Py_END_ALLOW_THREADS
        ok = write_piece(target, out_array, out, made) && PyErr_CheckSignals() == 0;
        if (ok) total += made;
    }
    PyBuffer_Release(&in_view);
    PyBuffer_Release(&out_view);
    Py_DECREF(in_array);
    Py_DECREF(out_array);
    return ok;
}

void close_end(file_end& end) {
    Py_CLEAR(end.method);
    if (end.fd >= 0) close(end.fd);
    end.fd = -1;
}
}  // namespace

PyObject* translate_file(PyObject* source_given, PyObject* target_given, const options& o) {
    file_end source{source_given, -1, nullptr, false};
    file_end target{target_given, -1, nullptr, false};
    std::uint64_t total = 0;
    bool ok = open_source(source) && find_target(target, source) && translate_pieces(source, target, o, total);
    close_end(source);
    if (target.fd >= 0) {
        // A file system may report a failed write only now.
        const int closed = close(target.fd);
        target.fd = -1;
        if (ok && closed != 0) {
            set_os_error(target);
            ok = false;
        }
    }
    close_end(target);
    return ok ? PyLong_FromUnsignedLongLong(total) : nullptr;
}
