"""python -m verlix: the verlix program's rules from standard input to
standard output, for systems where only Python is at hand.

The bytes are the program's: its banner on standard error, every CR of
the input removed, the first Ctrl-Z ends the input, CR LF out; a read or
write error ends the run with status 1 and the program's message.
"""
import errno
import os
import select
import signal
import sys

from verlix._verlix import Translator, banner

# Read by read: the output room of a 32 KiB piece (64 KiB and a little) is
# small enough for malloc to take from memory it keeps and reuses, where
# room for larger pieces is mapped afresh for each piece and its pages
# faulted in one by one (python/README.md, "Speed and memory").
READ_SIZE = 32 * 1024


def fail(what, error):
    """The program's message for an error, one line ending in CR LF; status 1."""
    message = "verlix: " + what + os.strerror(error) + "\r\n"
    try:
        write_all(2, message.encode())
    except OSError:
        pass
    return 1


def wait_until(fd, ready):
    """Waits while fd would block (a descriptor set non-blocking by others)."""
    if ready == "read":
        select.select([fd], [], [])
    else:
        select.select([], [fd], [])


def write_all(fd, data):
    if fd == 1 and sys.stdout is None and data:
        # Standard output was closed when Python started (its descriptor may
        # have been reused since): writing it fails as a closed one does.
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    view = memoryview(data)
    while view:
        try:
            view = view[os.write(fd, view):]
        except BlockingIOError:
            wait_until(fd, "write")


def read_some(fd):
    if sys.stdin is None:
        # Closed when Python started, as for standard output above.
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    while True:
        try:
            return os.read(fd, READ_SIZE)
        except BlockingIOError:
            wait_until(fd, "read")


def main():
    # Python ignores SIGPIPE and turns SIGINT into an exception; the program
    # ends quietly by either, as other filters do (`... | head`).
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    try:
        write_all(2, banner)
    except OSError:
        pass  # the banner is lost, the translation goes on
    translator = Translator(dos=True)
    while not translator.ended:
        try:
            piece = read_some(0)
        except OSError as error:
            # What was read before has been written: then the error.
            return fail("cannot read standard input: ", error.errno)
        if not piece:
            break
        try:
            write_all(1, translator.push(piece))
        except OSError as error:
            return fail("cannot write standard output: ", error.errno)
    # A failure can still show when the output is closed (a full disk on a
    # network file system, say); no descriptor at all is none.
    try:
        os.close(1)
    except OSError as error:
        if error.errno not in (errno.EBADF, errno.EINTR):
            return fail("cannot write standard output: ", error.errno)
    return 0


if __name__ == "__main__":
    sys.exit(main())
