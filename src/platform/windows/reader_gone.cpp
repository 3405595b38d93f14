#include "reader_gone.h"

#include <windows.h>

#include "platform.h"

namespace platform {
bool reader_gone(int error) {
    // ERROR_NO_DATA: the pipe is being closed; ERROR_BROKEN_PIPE: it has been.
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

void end_quietly() {
    finish();
    // Ends every thread at once; none is left writing half a block.
    ExitProcess(1);
}
}  // namespace platform
