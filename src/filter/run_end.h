// How a run of the driver, or of its pool of workers, came to an end.
#pragma once

struct run_end {
    enum kind_t {
        input_ended,   // everything read was written
        read_failed,   // everything read before the failure was written
        write_failed,  // nothing was read or written after the failure
        no_thread,     // from the pool alone: it could not start, and did nothing
    } kind;
    int error;  // the system's error number, where a read or a write failed
};
