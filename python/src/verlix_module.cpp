// The verlix translation as a CPython extension module, verlix._verlix:
// translate() for a whole text, Translator for a text in pieces and
// translate_file() for a file, on the C library (verlix.h) and the
// program's own input rules (input_rules.h). Written against CPython's C
// API alone, as its own extension modules are: arguments parsed by it,
// initialised in phases (PEP 489), a type of its own for each module object.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include "file_translation.h"
#include "text.h"
#include "translation.h"
#include "verlix.h"

namespace {
// The options are parsed as CPython's own flags are (its "p" converter):
// any object's truth value, and an object that has none is refused with
// the error its __bool__ raises.
PyObject* translate(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"text", "crlf", "dos", nullptr};
    PyObject* given;
    int crlf = 0, dos = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$pp:translate", const_cast<char**>(keywords),
                                     &given, &crlf, &dos))
        return nullptr;
    const options o{crlf != 0, dos != 0};
    text t;
    if (!get_text(given, "translate", "text", t)) return nullptr;
    progress p = text_start();
    PyObject* result = translate_text(t, p, o);
    release_text(t);
    return result;
}

PyObject* translate_file(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"source", "target", "crlf", "dos", nullptr};
    PyObject *source, *target;
    int crlf = 0, dos = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|$pp:translate_file",
                                     const_cast<char**>(keywords), &source, &target, &crlf, &dos))
        return nullptr;
    return translate_file(source, target, options{crlf != 0, dos != 0});
}

PyObject* implementation(PyObject*, PyObject*) { return PyUnicode_FromString(verlix_implementation()); }

// Translator: the state and the options of one text in pieces. A push
// runs with the GIL released for a large piece, so the object is guarded
// by a lock of its own, held for the whole push: a push (or __init__) from
// another thread meanwhile waits for it, with the GIL released.
enum class piece_kind { none, str, bytes };

// PyObject_HEAD has to stay first, since as_translator merely casts between the two pointers. The
// fields below lock are written with it held, except in translator_new, where nobody else has the
// object yet. None of them is a Python reference.
struct translator {
    PyObject_HEAD
    PyThread_type_lock lock;
    progress p;
    options o;
    // Stays none until a push succeeds; from then on the pieces must be of that kind until
    // __init__ starts another text.
    piece_kind kind;
};

translator* as_translator(PyObject* object) { return reinterpret_cast<translator*>(object); }

// The caller holds the lock or is the object's only owner. All three fields are reset together: a
// stale kind would refuse the new text's first piece, and a stale p would carry on the old text.
void start_text(translator* self, const options& o) {
    self->p = text_start();
    self->o = o;
    self->kind = piece_kind::none;
}

// The thread that holds the lock may need the GIL to let it go: the wait
// is without it.
void lock(translator* self) {
    if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK)) return;
    PyThreadState* waiting = PyEval_SaveThread();
    PyThread_acquire_lock(self->lock, WAIT_LOCK);
    PyEval_RestoreThread(waiting);
}

PyObject* translator_new(PyTypeObject* type, PyObject*, PyObject*) {
    // tp_alloc zeroes the object, and for a heap type such as this one also takes a reference to
    // the type, which translator_dealloc gives back.
    auto* self = as_translator(type->tp_alloc(type, 0));
    if (self == nullptr) return nullptr;
    self->lock = PyThread_allocate_lock();
    if (self->lock == nullptr) {
        // The lock is null here, and translator_dealloc tests for that.
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    // An object made by __new__ alone, with __init__ never called, is thus a working Translator
    // with both options off.
    start_text(self, options{false, false});
    return reinterpret_cast<PyObject*>(self);
}

// __init__ starts a new text, with the options it is given: calling it
// again on a Translator is the same as making a new one.
int translator_init(PyObject* object, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"crlf", "dos", nullptr};
    int crlf = 0, dos = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$pp:Translator", const_cast<char**>(keywords),
                                     &crlf, &dos))
        return -1;
    auto* self = as_translator(object);
    lock(self);
    start_text(self, options{crlf != 0, dos != 0});
    PyThread_release_lock(self->lock);
    return 0;
}

void translator_dealloc(PyObject* object) {
    // The type is read before the object is freed and released last, because tp_free is reached
    // through it.
    PyTypeObject* type = Py_TYPE(object);
    auto* self = as_translator(object);
    if (self->lock != nullptr) PyThread_free_lock(self->lock);
    type->tp_free(object);
    Py_DECREF(type);
}

PyObject* translator_push(PyObject* object, PyObject* piece) {
    auto* self = as_translator(object);
    text t;
    if (!get_text(piece, "push", "piece", t)) return nullptr;
    lock(self);
    const piece_kind kind = t.is_str ? piece_kind::str : piece_kind::bytes;
    PyObject* result = nullptr;
    if (self->kind != piece_kind::none && self->kind != kind) {
        PyErr_Format(PyExc_TypeError, "push() argument 'piece' must be %s like the pieces before it, not %.200s",
                     self->kind == piece_kind::str ? "str" : "bytes-like", Py_TYPE(piece)->tp_name);
    } else {
        result = translate_text(t, self->p, self->o);
        if (result != nullptr) self->kind = kind;
    }
    PyThread_release_lock(self->lock);
    release_text(t);
    return result;
}

// The getters take no lock. translate_text advances a copy and stores it in p once it has the GIL
// again, so ended read during a push gives the value from before it.
PyObject* translator_crlf(PyObject* self, void*) { return PyBool_FromLong(as_translator(self)->o.crlf); }
PyObject* translator_dos(PyObject* self, void*) { return PyBool_FromLong(as_translator(self)->o.dos); }
PyObject* translator_ended(PyObject* self, void*) { return PyBool_FromLong(as_translator(self)->p.ended); }

PyMethodDef translator_methods[] = {
    {"push", translator_push, METH_O,
     "push($self, piece, /)\n--\n\n"
     "Translates the next piece of the text: str gives str, bytes-like gives bytes.\n"
     "The pieces join seamlessly: their translations, joined, equal the\n"
     "translation of the whole. Every piece of one Translator has the same kind.\n"
     "A push while another push of this Translator runs in another thread\n"
     "waits for it to end."},
    {nullptr, nullptr, 0, nullptr},
};

// The null setters make these attributes read-only; options change only through __init__.
PyGetSetDef translator_getset[] = {
    {"crlf", translator_crlf, nullptr, "Whether each newline is written as CR LF.", nullptr},
    {"dos", translator_dos, nullptr, "Whether the program's input rules apply.", nullptr},
    {"ended", translator_ended, nullptr,
     "Whether a Ctrl-Z has ended the text (dos rules): later pieces give nothing.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot translator_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(translator_new)},
    {Py_tp_init, reinterpret_cast<void*>(translator_init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(translator_dealloc)},
    {Py_tp_methods, translator_methods},
    {Py_tp_getset, translator_getset},
    {Py_tp_doc, const_cast<char*>(
         "Translator(*, crlf=False, dos=False)\n--\n\n"
         "One text translated in pieces of any size, each with push().\n\n"
         "Nothing is held back: a word at the very end of the text, with no\n"
         "boundary after it, gets no suffix (the next piece may go on with it).\n"
         "A text that ends with a newline or a space has its last word's\n"
         "suffix. Calling __init__ again starts a new text.")},
    {0, nullptr},
};

// Without the base type flag the type cannot be subclassed, and the immutable flag refuses changes
// to its attributes. There is no garbage collection flag or traverse slot, as instances hold no
// reference besides the one to their type; a field holding a Python object could call for both.
PyType_Spec translator_spec = {"verlix.Translator", sizeof(translator), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, translator_slots};

// translate and translate_file take three arguments where PyCFunction has two, hence the casts.
// METH_KEYWORDS is what makes the interpreter pass the third, so flags and signatures have to
// change together.
PyMethodDef module_methods[] = {
    {"translate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(translate)),
     METH_VARARGS | METH_KEYWORDS,
     "translate($module, /, text, *, crlf=False, dos=False)\n--\n\n"
     "Translates a whole text: str gives str, any bytes-like object gives\n"
     "bytes. crlf writes each newline as CR LF; dos applies the program's\n"
     "input rules (every CR removed, the first Ctrl-Z ends the text) and\n"
     "writes CR LF.\n\n"
     "A word at the very end of the text gets no suffix, since no boundary\n"
     "follows it: translate('hello world') gives 'herro wolrd'. End the\n"
     "text with a newline or a space to have it: 'herro wolrdee\\n'."},
    {"translate_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(translate_file)),
     METH_VARARGS | METH_KEYWORDS,
     "translate_file($module, /, source, target, *, crlf=False, dos=False)\n--\n\n"
     "Translates a file into another, a piece at a time, and returns the\n"
     "number of bytes written. source and target are each a path or a\n"
     "binary file object (with readinto() or read(), and write()); a target\n"
     "path is created or emptied. The bytes are those translate() gives on\n"
     "the whole; with dos=True those of the verlix program. The GIL is\n"
     "released while each piece is translated, and for a path while it is\n"
     "read or written; a file object's methods are called with it. A file\n"
     "object that does not block and answers None raises BlockingIOError."},
    {"implementation", implementation, METH_NOARGS,
     "implementation($module, /)\n--\n\n"
     "The translation chosen for this processor: 'avx512', 'avx2', 'sse2', 'neon'\n"
     "or 'reference'."},
    {nullptr, nullptr, 0, nullptr},
};

// The module keeps nothing of its own: its Translator type, made for each
// module object, is held by the module's namespace.
int module_exec(PyObject* module) {
    PyObject* type = PyType_FromModuleAndSpec(module, &translator_spec, nullptr);
    if (type == nullptr) return -1;
    const int added = PyModule_AddType(module, reinterpret_cast<PyTypeObject*>(type));
    Py_DECREF(type);
    if (added != 0) return -1;
    return PyModule_AddStringConstant(module, "__version__", verlix_version());
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "verlix._verlix",
    "The verlix translation library.",
    0,
    module_methods,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};
}  // namespace

// Returns only the definition; the import machinery creates the module and then runs module_exec.
// The name is PyInit_ followed by _verlix, hence the two underscores.
PyMODINIT_FUNC PyInit__verlix(void) { return PyModuleDef_Init(&module_definition); }
