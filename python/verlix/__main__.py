"""python -m verlix: the verlix program, standard input translated to
standard output, for systems where only Python is at hand.

It is the program's own driver and system layer, built into the package
(verlix._program): the same bytes, messages, terminal handling and exit
status as the native program.
"""
import signal
import sys

from verlix._program import run_filter


def main():
    # The signals as a program starts with them: Python ignores SIGPIPE and
    # turns SIGINT into an exception, where the program ends quietly by
    # either (`... | head`, Ctrl-C). A SIGINT ignored by whoever started
    # Python stays ignored.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    # Whatever Python has written so far comes before the program's output;
    # the program closes standard output at its end.
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            stream.flush()
    return run_filter()


if __name__ == "__main__":
    sys.exit(main())
