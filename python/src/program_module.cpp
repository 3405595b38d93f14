// verlix._program: the program itself, its driver and this system's layer,
// run on the process's standard streams; python -m verlix calls it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>

#include "run_filter.h"

namespace {
// The driver's buffers and the system's state it changes (the terminal,
// signal handlers, standard output closed at the end) are the process's:
// one run in a process, as for the program.
std::atomic<bool> has_run{false};

PyObject* run_filter_on_standard_streams(PyObject*, PyObject*) {
    if (has_run.exchange(true)) {
        PyErr_SetString(PyExc_RuntimeError,
                        "run_filter() runs once in a process: it closes standard output");
        return nullptr;
    }
    int status;
    // The run may wait on a terminal or a pipe for as long as it is open:
    // other threads go on meanwhile.
    Py_BEGIN_ALLOW_THREADS
    status = run_filter();
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(status);
}

PyMethodDef methods[] = {
    {"run_filter", run_filter_on_standard_streams, METH_NOARGS,
     PyDoc_STR("run_filter() -> int\n--\n\n"
               "Runs the verlix program: its banner to file descriptor 2, then\n"
               "descriptor 0 translated to descriptor 1 until the input ends, and\n"
               "descriptor 1 closed. Returns the program's exit status. Signals are\n"
               "left as they are: python -m verlix sets them as a program starts.\n"
               "Once in a process; a second call raises RuntimeError.")},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot slots[] = {
    {0, nullptr},
};

PyModuleDef program_module = {
    PyModuleDef_HEAD_INIT,
    "verlix._program",
    PyDoc_STR("The verlix program's own driver, for python -m verlix."),
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};
}  // namespace

PyMODINIT_FUNC PyInit__program() { return PyModuleDef_Init(&program_module); }
