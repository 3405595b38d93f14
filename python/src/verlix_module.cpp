// The verlix translation as a CPython extension module, verlix._verlix:
// translate() for a whole text and Translator for a text in pieces, on the
// C library (verlix.h) and the program's own input rules (input_rules.h).
// Written against CPython's C API alone.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "banner.h"
#include "input_rules.h"
#include "verlix.h"

namespace {

// Texts at least this long are translated with the GIL released; for
// shorter ones giving it up and taking it back would cost more than the
// translation.
constexpr std::size_t release_gil_from = 64 * 1024;

// A large result is written into memory that is new to the process, and
// there the cost is the first touch of each page, not the translation.
// Where the system has large pages only on request, ask for them: one
// fault then maps 2 MiB instead of 4 KiB. Only whole pages inside the
// room are named; a refusal changes nothing but the speed.
constexpr std::size_t large_pages_from = 8 * 1024 * 1024;
void prefer_large_pages(unsigned char* room, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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

// The input rules work in place and the caller's text is not ours to
// change: under them the text goes through a scratch copy, this much at a
// time.
constexpr std::size_t rules_piece = 64 * 1024;

// The output room n input bytes need, reserved once. The input rules feed
// the library in pieces, and a piece after the first may begin with a
// suffix carried over in the state, so they need one byte's room more.
std::size_t room_for(std::size_t n, bool dos) {
    return dos ? VERLIX_BUFFER_SIZE(n + 1) : VERLIX_BUFFER_SIZE(n);
}

struct options {
    bool crlf;
    bool dos;  // the program's input rules, and CR LF out
};

unsigned flags_for(const options& o) { return (o.crlf || o.dos) ? VERLIX_CRLF : 0u; }

// One translation, done without the GIL: n bytes at in into out.
struct job {
    verlix_state* state;
    const unsigned char* in;
    std::size_t n;
    unsigned char* out;
    unsigned flags;
    bool dos;
    bool* ended;             // set when the input rules meet a Ctrl-Z
    unsigned char* scratch;  // rules_piece bytes, under the input rules
};

std::size_t run(const job& j) {
    if (!j.dos) return verlix_translate(j.state, j.in, j.n, j.out, j.flags);
    std::size_t written = 0;
    for (std::size_t done = 0; done < j.n && !*j.ended;) {
        const std::size_t take = j.n - done < rules_piece ? j.n - done : rules_piece;
        std::memcpy(j.scratch, j.in + done, take);
        const std::size_t kept = apply_input_rules(j.scratch, take, *j.ended);
        written += verlix_translate(j.state, j.scratch, kept, j.out + written, j.flags);
        done += take;
    }
    return written;
}

// A text as the caller gave it: the bytes of a str (UTF-8) or of any
// object with the buffer protocol.
struct text {
    const unsigned char* bytes;
    std::size_t size;
    bool is_str;
    bool ascii;  // a str of ASCII characters only
    bool has_view;
    Py_buffer view;
};

// Fills t from obj, or sets a TypeError (or the encoder's error) naming
// the argument and returns false.
bool get_text(PyObject* obj, const char* function, const char* argument, text& t) {
    t.has_view = false;
    if (PyUnicode_Check(obj)) {
        Py_ssize_t size = 0;
        // Kept by the str itself: for an ASCII str its own characters.
        const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
        if (utf8 == nullptr) return false;
        t.bytes = reinterpret_cast<const unsigned char*>(utf8);
        t.size = static_cast<std::size_t>(size);
        t.is_str = true;
        t.ascii = PyUnicode_IS_ASCII(obj);
        return true;
    }
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str or a bytes-like object, not %.200s",
                     function, argument, Py_TYPE(obj)->tp_name);
        return false;
    }
    if (PyObject_GetBuffer(obj, &t.view, PyBUF_SIMPLE) != 0) {
        // A buffer the library cannot read as one run of bytes (a strided
        // view, say).
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "%s() argument '%s' must be str or a contiguous bytes-like object, not a "
                     "non-contiguous %.200s",
                     function, argument, Py_TYPE(obj)->tp_name);
        return false;
    }
    t.has_view = true;
    t.bytes = static_cast<const unsigned char*>(t.view.buf);
    t.size = static_cast<std::size_t>(t.view.len);
    t.is_str = false;
    t.ascii = false;
    return true;
}

void release_text(text& t) {
    if (t.has_view) PyBuffer_Release(&t.view);
}

// Translates t on from state; gives str for str and bytes for the rest.
// The room is reserved once at the library's bound, in the result object
// itself where it can be (bytes, and a str of ASCII, whose translation is
// ASCII too), and shrunk in place to what was written. The translation of
// other text is valid UTF-8 and is decoded once into a new str: that is
// the one copy, since such a str keeps its characters in a wider form.
PyObject* translate_text(const text& t, verlix_state* state, const options& o, bool* ended) {
    if (t.size == 0 || (o.dos && *ended))
        return t.is_str ? PyUnicode_New(0, 0) : PyBytes_FromStringAndSize(nullptr, 0);
    const std::size_t room = room_for(t.size, o.dos);
    if (room > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return PyErr_NoMemory();

    unsigned char* scratch = nullptr;
    if (o.dos) {
        scratch = static_cast<unsigned char*>(
            PyMem_RawMalloc(t.size < rules_piece ? t.size : rules_piece));
        if (scratch == nullptr) return PyErr_NoMemory();
    }
    const bool str_in_place = t.is_str && t.ascii;
    PyObject* result = str_in_place ? PyUnicode_New(static_cast<Py_ssize_t>(room), 127)
                                    : PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(room));
    if (result == nullptr) {
        PyMem_RawFree(scratch);
        return nullptr;
    }
    unsigned char* out = str_in_place ? PyUnicode_1BYTE_DATA(result)
                                      : reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(result));

    prefer_large_pages(out, room);
    const job j{state, t.bytes, t.size, out, flags_for(o), o.dos, ended, scratch};
    std::size_t written;
    if (t.size >= release_gil_from) {
        Py_BEGIN_ALLOW_THREADS
        written = run(j);
        Py_END_ALLOW_THREADS
    } else {
        written = run(j);
    }
    PyMem_RawFree(scratch);

    const auto length = static_cast<Py_ssize_t>(written);
    if (str_in_place) {
        if (PyUnicode_Resize(&result, length) != 0) return nullptr;
        return result;
    }
    if (!t.is_str) {
        if (_PyBytes_Resize(&result, length) != 0) return nullptr;
        return result;
    }
    PyObject* decoded = PyUnicode_DecodeUTF8(PyBytes_AS_STRING(result), length, "strict");
    Py_DECREF(result);
    return decoded;
}

// Sets o's field for the keyword name, or a TypeError; false on error.
bool set_option(const char* function, PyObject* name, PyObject* value, options& o) {
    bool* field = nullptr;
    if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "crlf") == 0)
        field = &o.crlf;
    else if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "dos") == 0)
        field = &o.dos;
    if (field == nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", function, name);
        return false;
    }
    if (!PyBool_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%S' must be bool, not %.200s", function, name,
                     Py_TYPE(value)->tp_name);
        return false;
    }
    *field = value == Py_True;
    return true;
}

PyObject* translate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "translate() takes 1 positional argument but %zd were given", nargs);
        return nullptr;
    }
    PyObject* given = nargs == 1 ? args[0] : nullptr;
    options o{false, false};
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, k);
        PyObject* value = args[nargs + k];
        if (PyUnicode_CompareWithASCIIString(name, "text") == 0) {
            if (given != nullptr) {
                PyErr_SetString(PyExc_TypeError, "translate() got multiple values for argument 'text'");
                return nullptr;
            }
            given = value;
        } else if (!set_option("translate", name, value, o)) {
            return nullptr;
        }
    }
    if (given == nullptr) {
        PyErr_SetString(PyExc_TypeError, "translate() missing required argument 'text'");
        return nullptr;
    }
    text t;
    if (!get_text(given, "translate", "text", t)) return nullptr;
    verlix_state state;
    verlix_init(&state);
    bool ended = false;
    PyObject* result = translate_text(t, &state, o, &ended);
    release_text(t);
    return result;
}

PyObject* implementation(PyObject*, PyObject*) {
    return PyUnicode_FromString(verlix_implementation());
}

// Translator: the two-byte state and the options of one text in pieces.
enum class piece_kind { none, str, bytes };

struct translator {
    PyObject_HEAD
    verlix_state state;
    options o;
    bool ended;  // a Ctrl-Z was met under the input rules: the text is over
    bool busy;   // a push is running (with the GIL released) in some thread
    piece_kind kind;
};

PyObject* translator_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_SetString(PyExc_TypeError, "Translator() takes no positional arguments");
        return nullptr;
    }
    options o{false, false};
    if (kwargs != nullptr) {
        Py_ssize_t at = 0;
        PyObject *name, *value;
        while (PyDict_Next(kwargs, &at, &name, &value))
            if (!set_option("Translator", name, value, o)) return nullptr;
    }
    auto* self = reinterpret_cast<translator*>(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    verlix_init(&self->state);
    self->o = o;
    self->ended = false;
    self->busy = false;
    self->kind = piece_kind::none;
    return reinterpret_cast<PyObject*>(self);
}

void translator_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* translator_push(PyObject* object, PyObject* piece) {
    auto* self = reinterpret_cast<translator*>(object);
    text t;
    if (!get_text(piece, "push", "piece", t)) return nullptr;
    const piece_kind kind = t.is_str ? piece_kind::str : piece_kind::bytes;
    if (self->kind != piece_kind::none && self->kind != kind) {
        release_text(t);
        PyErr_Format(PyExc_TypeError, "push() argument 'piece' must be %s like the pieces before it, not %.200s",
                     self->kind == piece_kind::str ? "str" : "bytes-like", Py_TYPE(piece)->tp_name);
        return nullptr;
    }
    if (self->busy) {
        release_text(t);
        PyErr_SetString(PyExc_RuntimeError, "push() called while another push of this Translator runs");
        return nullptr;
    }
    self->kind = kind;
    self->busy = true;
    PyObject* result = translate_text(t, &self->state, self->o, &self->ended);
    self->busy = false;
    release_text(t);
    return result;
}

PyObject* translator_crlf(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<translator*>(self)->o.crlf);
}
PyObject* translator_dos(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<translator*>(self)->o.dos);
}
PyObject* translator_ended(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<translator*>(self)->ended);
}

PyMethodDef translator_methods[] = {
    {"push", translator_push, METH_O,
     "push($self, piece, /)\n--\n\n"
     "Translates the next piece of the text: str gives str, bytes-like gives bytes.\n"
     "The pieces join seamlessly: their translations, joined, equal the\n"
     "translation of the whole. Every piece of one Translator has the same kind."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef translator_getset[] = {
    {"crlf", translator_crlf, nullptr, "Whether each newline is written as CR LF.", nullptr},
    {"dos", translator_dos, nullptr, "Whether the program's input rules apply.", nullptr},
    {"ended", translator_ended, nullptr,
     "Whether a Ctrl-Z has ended the text (dos rules): later pieces give nothing.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot translator_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(translator_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(translator_dealloc)},
    {Py_tp_methods, translator_methods},
    {Py_tp_getset, translator_getset},
    {Py_tp_doc, const_cast<char*>(
         "Translator(*, crlf=False, dos=False)\n--\n\n"
         "One text translated in pieces of any size, each with push().")},
    {0, nullptr},
};

PyType_Spec translator_spec = {"verlix.Translator", sizeof(translator), 0, Py_TPFLAGS_DEFAULT,
                               translator_slots};

PyMethodDef module_methods[] = {
    {"translate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(translate)),
     METH_FASTCALL | METH_KEYWORDS,
     "translate($module, /, text, *, crlf=False, dos=False)\n--\n\n"
     "Translates a whole text: str gives str (UTF-8 inside), any bytes-like\n"
     "object gives bytes. crlf writes each newline as CR LF; dos applies the\n"
     "program's input rules (every CR removed, the first Ctrl-Z ends the\n"
     "text) and writes CR LF."},
    {"implementation", implementation, METH_NOARGS,
     "implementation($module, /)\n--\n\n"
     "The translation chosen for this processor: 'avx512', 'avx2', 'sse2', 'neon'\n"
     "or 'reference'."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "verlix._verlix", "The verlix translation library.", -1,
    module_methods, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

PyMODINIT_FUNC PyInit__verlix(void) {
    PyObject* module = PyModule_Create(&module_definition);
    if (module == nullptr) return nullptr;
    PyObject* type = PyType_FromSpec(&translator_spec);
    // The title and usage text the program writes first, in its bytes.
    PyObject* banner_bytes = PyBytes_FromStringAndSize(banner, sizeof banner - 1);
    const bool added = type != nullptr && banner_bytes != nullptr &&
                       PyModule_AddType(module, reinterpret_cast<PyTypeObject*>(type)) == 0 &&
                       PyModule_AddObjectRef(module, "banner", banner_bytes) == 0 &&
                       PyModule_AddStringConstant(module, "__version__", verlix_version()) == 0;
    Py_XDECREF(type);
    Py_XDECREF(banner_bytes);
    if (!added) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
