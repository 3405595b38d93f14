/* Translates standard input to standard output through verlix.dll, and
 * writes verlix_version() and verlix_implementation() to standard error.
 * Built with Microsoft's conventions (clang --target=x86_64-pc-windows-msvc)
 * and linked by lld-link against the zip's verlix.lib, the import library
 * that MSVC users link: with no C runtime at all, since Microsoft's is not
 * at hand where this is tested, only the system's kernel32.dll. */
#include "verlix.h"

typedef void* handle;
__declspec(dllimport) handle GetStdHandle(unsigned long which);
__declspec(dllimport) int ReadFile(handle file, void* bytes, unsigned long size,
                                   unsigned long* done, void* overlapped);
__declspec(dllimport) int WriteFile(handle file, const void* bytes, unsigned long size,
                                    unsigned long* done, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void ExitProcess(unsigned code);

enum { standard_input = -10, standard_output = -11, standard_error = -12 };

static int write_all(handle file, const void* bytes, unsigned long size) {
    unsigned long done;
    return WriteFile(file, bytes, size, &done, 0) && done == size;
}

static int write_text(handle file, const char* text) {
    unsigned long size = 0;
    while (text[size] != '\0') size++;
    return write_all(file, text, size);
}

static unsigned char in[4096], out[VERLIX_BUFFER_SIZE(4096)];

/* The entry point, named to the linker with /entry. */
void start(void) {
    handle input = GetStdHandle((unsigned long)standard_input);
    handle output = GetStdHandle((unsigned long)standard_output);
    handle error = GetStdHandle((unsigned long)standard_error);
    verlix_state state;
    unsigned long n;
    int ok = write_text(error, verlix_version()) && write_text(error, " ") &&
             write_text(error, verlix_implementation());
    verlix_init(&state);
    while (ok && ReadFile(input, in, sizeof in, &n, 0) && n > 0)
        ok = write_all(output, out, (unsigned long)verlix_translate(&state, in, n, out, 0));
    ExitProcess(ok ? 0 : 1);
}
