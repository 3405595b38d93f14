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

try:
    import termios
except ImportError:  # not a POSIX system: no terminal to set up
    termios = None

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


# Signals whose default action ends the program: the terminal is put back
# first, then the program dies of the signal as it would have.
ENDING_SIGNALS = ("SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT")


def take_the_keyboard():
    """While standard input is the terminal in the foreground, its suspend
    key is turned off, so that Ctrl-Z reaches the program as text and ends
    the input, as the banner says. Gives what puts the terminal back, or
    None where nothing was changed."""
    if termios is None or not os.isatty(0):
        return None
    try:
        if os.tcgetpgrp(0) != os.getpgrp():
            return None  # started in the background: the terminal is left alone
        saved = termios.tcgetattr(0)
    except OSError:
        return None
    except termios.error:
        return None
    quiet = termios.tcgetattr(0)
    quiet[6][termios.VSUSP] = b"\0"  # _POSIX_VDISABLE on Linux

    def put_back():
        try:
            termios.tcsetattr(0, termios.TCSANOW, saved)
        except termios.error:
            pass

    def take():
        try:
            if os.tcgetpgrp(0) == os.getpgrp():
                termios.tcsetattr(0, termios.TCSANOW, quiet)
        except (OSError, termios.error):
            pass

    def ending(number, _frame):
        put_back()
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)

    def stopped(number, _frame):
        # Stopped from outside: the terminal is the user's while stopped, and
        # the keyboard is taken again when the program is continued.
        put_back()
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)
        signal.signal(number, stopped)
        take()

    for name in ENDING_SIGNALS:
        if signal.getsignal(getattr(signal, name)) != signal.SIG_IGN:
            signal.signal(getattr(signal, name), ending)
    signal.signal(signal.SIGTSTP, stopped)
    # Continued in the foreground after a stop from outside, or brought
    # back to it: the keyboard is taken again.
    signal.signal(signal.SIGCONT, lambda _number, _frame: take())
    take()
    return put_back


def main():
    # Python ignores SIGPIPE and turns SIGINT into an exception; the program
    # ends quietly by either, as other filters do (`... | head`). A SIGINT
    # ignored by whoever started it stays ignored.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    put_back = take_the_keyboard()
    try:
        return translate_the_input()
    finally:
        if put_back is not None:
            put_back()


def translate_the_input():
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
