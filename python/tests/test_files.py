"""translate_file(): paths and binary file objects, a piece at a time."""
import errno
import io
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import threading
import time
import tracemalloc

import pytest

import model
import verlix
from conftest import gil_pause

OPTIONS = [dict(), dict(crlf=True), dict(dos=True), dict(crlf=True, dos=True)]


def texts():
    # Past two of the pieces a file is read in, with words across their
    # edges wherever they fall, CRs, and a Ctrl-Z only near the end.
    rng = random.Random(7)
    soup = bytes(rng.choice(b"ndltshrkNDLR ae\n\r\x00\x80\xe9.") for _ in range(300_000))
    return [b"", b"hand", b"hand\n", b"ha\rnd\r\n\x1arest and\n", soup + b"band " * 100_000 + soup + b"nd\x1aand\n"]


@pytest.fixture(scope="module")
def translated():
    """Each text with each option, as the model has it, and checked against
    translate() on the whole."""
    table = []
    for text in texts():
        for options in OPTIONS:
            expected = model.translate(text, **options)
            assert verlix.translate(text, **options) == expected
            table.append((text, options, expected))
    return table


class ReadOnly:
    """A binary file with read() alone, no readinto()."""

    def __init__(self, data):
        self.file = io.BytesIO(data)

    def read(self, n):
        return self.file.read(n)


class TakesLittle:
    """A file whose write() takes at most 1000 bytes a call, as a raw file may."""

    def __init__(self):
        self.data = bytearray()

    def write(self, b):
        self.data += bytes(b[:1000])
        return min(len(b), 1000)


class Answers:
    """A file whose read(), readinto() or write() gives what it is told to."""

    def __init__(self, method, answer):
        setattr(self, method, lambda b: answer)


def write_file(path, data):
    path.write_bytes(data)
    return path


# Each way to give the source (a path, or a file object made from one) and
# the target (a path, or a file object, and how its bytes are then read).
SOURCES = {
    "str path": lambda p: str(p),
    "bytes path": lambda p: os.fsencode(p),
    "pathlib": lambda p: p,
    "open rb": lambda p: open(p, "rb"),
    "raw": lambda p: open(p, "rb", buffering=0),
    "BytesIO": lambda p: io.BytesIO(p.read_bytes()),
    "read() only": lambda p: ReadOnly(p.read_bytes()),
}
TARGETS = {
    "str path": (lambda p: str(p), lambda t, p: p.read_bytes()),
    "pathlib": (lambda p: p, lambda t, p: p.read_bytes()),
    "BytesIO": (lambda p: io.BytesIO(), lambda t, p: t.getvalue()),
    "open wb": (lambda p: open(p, "wb"), lambda t, p: (t.close(), p.read_bytes())[1]),
    "takes little": (lambda p: TakesLittle(), lambda t, p: bytes(t.data)),
}


@pytest.mark.parametrize("target_kind", TARGETS)
@pytest.mark.parametrize("source_kind", SOURCES)
def test_the_bytes_of_translate_on_the_whole(tmp_path, translated, source_kind, target_kind):
    make_target, read_target = TARGETS[target_kind]
    path, out = tmp_path / "in", tmp_path / "out"
    for text, options, expected in translated:
        write_file(path, text)
        source, target = SOURCES[source_kind](path), make_target(out)
        written = verlix.translate_file(source, target, **options)
        assert read_target(target, out) == expected, (len(text), options)
        assert written == len(expected)
        if hasattr(source, "close"):
            source.close()


def test_dos_gives_the_programs_bytes(native_program, tmp_path):
    for k, text in enumerate(texts() + [(b"x" * 999 + b"nd\r\n") * 300 + b"\x1a" + b"z" * 70_000]):
        path = write_file(tmp_path / f"in{k}", text)
        with open(path, "rb") as stdin:
            program = subprocess.run([native_program], stdin=stdin, capture_output=True, check=True).stdout
        assert verlix.translate_file(path, tmp_path / "out", dos=True) == len(program)
        assert (tmp_path / "out").read_bytes() == program


def test_a_target_path_is_emptied_first(tmp_path):
    out = write_file(tmp_path / "out", b"old text, longer than the new\n" * 100)
    assert verlix.translate_file(write_file(tmp_path / "in", b"hand\n"), out) == 7
    assert out.read_bytes() == b"handee\n"


def test_a_target_path_whose_close_fails(fault_shim, tmp_path):
    # A file system may report a write that failed only when the file is
    # closed (a network file system can): the call fails with it.
    source, target = write_file(tmp_path / "in", b"hand\n"), tmp_path / "out"
    code = """import sys, verlix
try:
    verlix.translate_file(sys.argv[1], sys.argv[2])
except OSError as e:
    print(e.errno, e.filename)
"""
    done = subprocess.run([sys.executable, "-c", code, source, target], capture_output=True, text=True,
                          env=fault_shim("closefail", VERLIX_CLOSEFAIL_PATH=str(target)), timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, f"{errno.EIO} {target}\n", "")
    assert target.read_bytes() == b"handee\n"


def test_a_source_that_cannot_be_read_leaves_the_target_path_as_it_was(tmp_path):
    class Fails(io.RawIOBase):
        def readinto(self, b):
            raise OSError(errno.EIO, "the disk is gone")

    out = write_file(tmp_path / "out", b"kept\n")
    for source, error in [(Fails(), OSError), (io.StringIO("hand\n"), TypeError),
                          (Answers("read", None), BlockingIOError), (tmp_path / "missing", FileNotFoundError)]:
        with pytest.raises(error):
            verlix.translate_file(source, out)
        assert out.read_bytes() == b"kept\n", source
        with pytest.raises(error):
            verlix.translate_file(source, tmp_path / "new")
        assert not (tmp_path / "new").exists(), source


def test_errors(tmp_path):
    source = write_file(tmp_path / "in", b"hand\n")
    missing = tmp_path / "missing"
    cases = [
        ((missing, tmp_path / "out"), FileNotFoundError, str(missing)),
        ((source, tmp_path / "no" / "out"), FileNotFoundError, str(tmp_path / "no" / "out")),
        ((tmp_path, tmp_path / "out"), IsADirectoryError, str(tmp_path)),
        ((source, "/dev/full"), OSError, "/dev/full"),
    ]
    for args, error, filename in cases:
        with pytest.raises(error) as raised:
            verlix.translate_file(*args)
        assert raised.value.filename in (filename, pathlib.Path(filename)), args
    assert not (tmp_path / "out").exists()  # not made when the source cannot be read
    with pytest.raises(OSError) as raised:
        verlix.translate_file(source, "/dev/full")
    assert raised.value.errno == errno.ENOSPC

    # One file as both ends, however it is named: refused, and left as it was.
    os.link(source, tmp_path / "hard link")
    os.symlink(source, tmp_path / "symbolic link")
    same = [
        lambda: (source, str(source)),
        lambda: (source, tmp_path / "hard link"),
        lambda: (tmp_path / "symbolic link", source),
        lambda: (open(source, "rb"), source),
        lambda: (open(source, "rb", buffering=0), tmp_path / "hard link"),
        lambda: (source, open(source, "r+b")),
        lambda: (open(tmp_path / "symbolic link", "rb"), open(source, "ab")),
    ]
    for k, ends in enumerate(same):
        ends = ends()
        with pytest.raises(ValueError, match="source and target are the same file"):
            verlix.translate_file(*ends)
        for end in ends:
            if hasattr(end, "close"):
                end.close()
        assert source.read_bytes() == b"hand\n", k

    wrong = [
        ((5, source), "translate_file() argument 'source' must be a path or a binary file object, not int"),
        ((source, None), "translate_file() argument 'target' must be a path or a binary file object, not NoneType"),
        ((io.StringIO("hand"), io.BytesIO()), "translate_file() argument 'source' must be a binary file: read() gave str"),
        ((source, io.BytesIO(), True), "translate_file() takes at most 2 positional arguments (3 given)"),
        ((source,), "translate_file() missing required argument 'target' (pos 2)"),
    ]
    for args, message in wrong:
        with pytest.raises(TypeError) as raised:
            verlix.translate_file(*args)
        assert str(raised.value) == message


class FilenoRaises(io.BytesIO):
    """A file in memory whose fileno() raises what it is given."""

    def __init__(self, error, data=b""):
        super().__init__(data)
        self.error = error

    def fileno(self):
        raise self.error


class FilenoAnswers(io.BytesIO):
    def fileno(self):
        return "3"


# What fileno() raises when a file object has no descriptor is taken for
# that (the file is in memory, or closed, or has no such method); anything
# else is the caller's to see, from either end.
NO_DESCRIPTOR = [io.UnsupportedOperation("fileno"), AttributeError("fileno"), OSError(errno.EBADF, "bad"),
                 ValueError("I/O operation on closed file")]
NOT_OURS = [KeyboardInterrupt(), MemoryError(), RuntimeError("inside fileno")]


@pytest.mark.parametrize("error", NO_DESCRIPTOR + NOT_OURS, ids=lambda e: type(e).__name__)
def test_what_fileno_raises(tmp_path, error):
    source_path = write_file(tmp_path / "in", b"hand\n")
    ends = {
        "source": lambda: (FilenoRaises(error, b"hand\n"), io.BytesIO()),
        "source, target path": lambda: (FilenoRaises(error, b"hand\n"), tmp_path / "out"),
        "target": lambda: (source_path, FilenoRaises(error)),
        "target, source file": lambda: (open(source_path, "rb"), FilenoRaises(error)),
    }
    for where, make in ends.items():
        source, target = make()
        if error in NO_DESCRIPTOR:
            assert verlix.translate_file(source, target) == 7, where
        else:
            with pytest.raises(type(error)) as raised:
                verlix.translate_file(source, target)
            assert raised.value is error, where
        if hasattr(source, "close"):
            source.close()


def test_a_fileno_that_is_no_number():
    for ends, argument in [((FilenoAnswers(b"hand\n"), io.BytesIO()), "source"),
                           ((io.BytesIO(b"hand\n"), FilenoAnswers()), "target")]:
        with pytest.raises(TypeError, match="'str' object cannot be interpreted as an integer") as raised:
            verlix.translate_file(*ends)
        assert raised.value.__notes__ == [f"raised for translate_file() argument '{argument}'"]


class Raises:
    """A file whose read(), readinto() or write() raises what it is given."""

    def __init__(self, method, error):
        def raising(*args):
            raise error

        setattr(self, method, raising)


class TextInto:
    """A source whose readinto() puts a str into the room it is given."""

    def readinto(self, b):
        b[:4] = "hand"
        return 4


# A text file for a binary one: the error names the argument and the
# method, whose own error is its cause. Any other error of a method is
# raised as it is, with a note naming the argument.
@pytest.mark.parametrize("make_ends,argument,error,message", [
    (lambda p: (p, io.StringIO()), "target", TypeError,
     "translate_file() argument 'target' must be a binary file: write() raised TypeError: "
     "string argument expected, got 'memoryview'"),
    (lambda p: (p, open(p.with_name("out"), "w")), "target", TypeError,
     "translate_file() argument 'target' must be a binary file: write() raised TypeError: "
     "write() argument must be str, not memoryview"),
    (lambda p: (TextInto(), io.BytesIO()), "source", TypeError,
     "translate_file() argument 'source' must be a binary file: readinto() raised TypeError: "
     "can assign only bytes, buffers, or iterables of ints in range(0, 256)"),
    (lambda p: (Raises("read", TypeError("no size")), io.BytesIO()), "source", TypeError,
     "translate_file() argument 'source' must be a binary file: read() raised TypeError: no size"),
    (lambda p: (p, Raises("write", OSError(errno.EIO, "the disk is gone"))), "target", OSError,
     "[Errno 5] the disk is gone"),
    (lambda p: (Raises("readinto", KeyError("k")), io.BytesIO()), "source", KeyError, "'k'"),
], ids=["StringIO", "text file", "readinto() of a str", "read() raises TypeError", "write() raises OSError",
        "readinto() raises KeyError"])
def test_a_file_objects_error_names_the_argument(tmp_path, make_ends, argument, error, message):
    source, target = make_ends(write_file(tmp_path / "in", b"hand\n"))
    with pytest.raises(error) as raised:
        verlix.translate_file(source, target)
    if hasattr(target, "close"):
        target.close()
    assert type(raised.value) is error and str(raised.value) == message
    if error is TypeError:
        assert type(raised.value.__cause__) is TypeError and raised.value.__suppress_context__
        assert message.endswith(str(raised.value.__cause__))
        assert not hasattr(raised.value, "__notes__")
    else:
        assert raised.value.__notes__ == [f"raised for translate_file() argument '{argument}'"]


# What a file object may answer that is not a count of bytes. None is a
# file that does not block saying it has nothing now, or took nothing: the
# call stops there rather than take the piece for written, or for the end.
@pytest.mark.parametrize("method,answer,error,message", [
    ("write", None, BlockingIOError, "Resource temporarily unavailable"),
    ("readinto", None, BlockingIOError, "Resource temporarily unavailable"),
    ("read", None, BlockingIOError, "Resource temporarily unavailable"),
    ("write", "7", TypeError, "'str' object cannot be interpreted as an integer"),
    ("write", 7.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ("write", 0, ValueError, "target's write() returned 0 for 7 bytes"),
    ("write", 8, ValueError, "target's write() returned 8 for 7 bytes"),
    ("write", 2**70, ValueError, "cannot fit 'int' into an index-sized integer"),
    ("readinto", 262_145, ValueError, "source's readinto() returned 262145 for 262144 bytes"),
    ("read", b"x" * 262_145, ValueError, "source's read() gave 262145 bytes for 262144"),
])
def test_a_file_objects_odd_answers(method, answer, error, message):
    odd = Answers(method, answer)
    source, target = (io.BytesIO(b"hand\n"), odd) if method == "write" else (odd, io.BytesIO())
    with pytest.raises(error, match=re.escape(message)):
        verlix.translate_file(source, target)


def test_a_pipe_that_does_not_block_loses_nothing(tmp_path):
    # A raw file that does not block takes what the pipe has room for, then
    # returns None: the call fails, and what it wrote is all it says it did.
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    source = write_file(tmp_path / "in", b"band and world\n" * 100_000)
    with open(read_end, "rb") as pipe, open(write_end, "wb", buffering=0) as target:
        with pytest.raises(BlockingIOError):
            verlix.translate_file(source, target)
        target.close()
        got = pipe.read()
    assert 0 < len(got) < len(verlix.translate(source.read_bytes()))


def test_memory_is_bounded_whatever_the_size(tmp_path):
    path = write_file(tmp_path / "in", b"band and world\n" * 1_200_000)  # 18 MB
    tracemalloc.start()
    try:
        verlix.translate_file(path, tmp_path / "out", dos=True)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 2 * 1024 * 1024, peak
    assert (tmp_path / "out").stat().st_size == len(model.translate(b"band and world\n", dos=True)) * 1_200_000


def test_the_gil_is_released_between_pieces(tmp_path):
    path = write_file(tmp_path / "in", b"band and world\n" * 2_000_000)  # 30 MB
    pause, whole = gil_pause(lambda: verlix.translate_file(path, tmp_path / "out"))
    assert pause < whole / 2, (pause, whole)


def test_a_signal_handler_stops_a_read_that_waits(tmp_path):
    # A pipe that gives nothing for 5 s: the handler's error ends the call
    # at once, not when the pipe ends.
    read_end, write_end = os.pipe()
    writer = os.fdopen(write_end, "wb")  # closed once, by the timer or at the end

    class Stop(Exception):
        pass

    def handler(signum, frame):
        raise Stop

    closer = threading.Timer(5, writer.close)  # so that a failure ends too
    previous = signal.signal(signal.SIGALRM, handler)
    closer.start()
    start = time.monotonic()
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(Stop):
            verlix.translate_file(f"/dev/fd/{read_end}", tmp_path / "out")
        assert time.monotonic() - start < 4
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        closer.cancel()
        closer.join()
        writer.close()
        os.close(read_end)
