#include "reader_gone.h"

#include <windows.h>

namespace platform {
bool reader_gone(int error) {
    // ERROR_NO_DATA: the pipe is being closed; ERROR_BROKEN_PIPE: it has
    // been; ERROR_PIPE_NOT_CONNECTED: its other end is gone (a named pipe's
    // server, or under wine a host pipe whose reader has exited).
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}
}  // namespace platform
