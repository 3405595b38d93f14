// What the program changes for its run and puts back. There are no
// terminal settings to take: the console itself reads typed lines, ends the
// input at a Ctrl-Z typed at the start of a line, and ends the program at
// Ctrl-C.
#include <windows.h>

#include "platform.h"

namespace platform {
namespace {
UINT error_mode_before = 0;
}

void start() {
    // A read or write on a drive with no medium, or a failing one, comes
    // back as an error that the program reports, rather than as a dialog
    // box that waits for someone to click it.
    error_mode_before = GetErrorMode();
    SetErrorMode(error_mode_before | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void finish() { SetErrorMode(error_mode_before); }
}  // namespace platform
