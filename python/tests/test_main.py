"""python -m verlix against the native program built from this tree: the
same bytes on standard output and standard error, the same status."""
import os
import random
import subprocess
import sys

import pytest

from conftest import TREE


def run(command, stdin, stdout=subprocess.PIPE):
    done = subprocess.run(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    return done.returncode, done.stdout, done.stderr


def both(native_program, stdin_file=None, stdin_bytes=None, stdout=subprocess.PIPE, **kw):
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        if stdin_bytes is not None:
            done = subprocess.run(command, input=stdin_bytes, stdout=stdout, stderr=subprocess.PIPE)
            results.append((done.returncode, done.stdout, done.stderr))
        else:
            with open(stdin_file, "rb") as f:
                results.append(run(command, f, stdout))
    return results


def soup(seed, size, ctrl_z):
    rng = random.Random(seed)
    bytes_ = [b for b in range(256) if ctrl_z or b != 26]
    weighted = bytes_ + list(b"\r\n\r\n\x00ndlrLR  ") * 8
    return bytes(rng.choice(weighted) for _ in range(size))


def test_sample_text(native_program):
    native, python = both(native_program, stdin_file=TREE / "samples" / "sample.txt")
    assert native[0] == 0 and native[1]
    assert python == native


@pytest.mark.parametrize("seed,size,ctrl_z", [(1, 3_000_000, False), (2, 100_000, True), (3, 0, False)])
def test_byte_soup(native_program, seed, size, ctrl_z):
    text = soup(seed, size, ctrl_z)
    if ctrl_z:
        assert 26 in text
    native, python = both(native_program, stdin_bytes=text)
    assert python == native


def test_input_through_a_pipe_in_pieces(native_program, tmp_path):
    text = (TREE / "samples" / "sample.txt").read_bytes() * 50 + b"\r\nend\x1aafter"
    expected = run([native_program], subprocess.DEVNULL)  # banner only
    process = subprocess.Popen([sys.executable, "-m", "verlix"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for i in range(0, len(text), 777):
        process.stdin.write(text[i:i + 777])
        process.stdin.flush()
    out, err = process.communicate()
    native = subprocess.run([native_program], input=text, capture_output=True)
    assert (process.returncode, out, err) == (native.returncode, native.stdout, native.stderr)
    assert err == expected[2]


def test_full_disk(native_program):
    with open("/dev/full", "wb") as full:
        native, python = both(native_program, stdin_file=TREE / "samples" / "sample.txt", stdout=full)
    assert native[0] == 1
    assert native[2].endswith(b"verlix: cannot write standard output: No space left on device\r\n")
    assert python == native


# Closing standard output fails with EIO once it is closed, as a network
# file system can report a write that failed late.
CLOSE_FAILS = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
int close(int fd) {
    int (*real_close)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    int result = real_close(fd);
    if (fd == 1 && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
"""


def test_a_failure_shown_only_at_close(native_program, tmp_path):
    shim = tmp_path / "close_fails.so"
    source = tmp_path / "close_fails.c"
    source.write_text(CLOSE_FAILS)
    subprocess.run(["cc", "-shared", "-fPIC", "-o", shim, source, "-ldl"], check=True)
    # After whatever is preloaded already (a sanitizer's runtime must come first).
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(shim)]))
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        with open(TREE / "samples" / "sample.txt", "rb") as f, open(tmp_path / "out", "wb") as out:
            done = subprocess.run(command, stdin=f, stdout=out, stderr=subprocess.PIPE,
                                  env=dict(os.environ, LD_PRELOAD=preload))
        results.append((done.returncode, (tmp_path / "out").read_bytes(), done.stderr))
    native, python = results
    assert native[0] == 1 and native[1]
    assert native[2].endswith(b"verlix: cannot write standard output: Input/output error\r\n")
    assert python == native


def test_closed_input(native_program):
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.close(0))
        results.append((done.returncode, done.stdout, done.stderr))
    native, python = results
    assert native[2].endswith(b"verlix: cannot read standard input: Bad file descriptor\r\n")
    assert python == native


def test_closed_output(native_program):
    results = []
    sample = TREE / "samples" / "sample.txt"
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        with open(sample, "rb") as f:
            done = subprocess.run(command, stdin=f, stderr=subprocess.PIPE,
                                  preexec_fn=lambda: os.close(1))
        results.append((done.returncode, done.stderr))
    native, python = results
    assert native[1].endswith(b"verlix: cannot write standard output: Bad file descriptor\r\n")
    assert python == native


def test_a_directory_as_input(native_program):
    # CPython itself refuses to start with a directory as standard input,
    # before any of verlix runs: the status is the program's, the message
    # Python's own (python/README.md says so).
    directory = os.open(TREE, os.O_RDONLY | os.O_DIRECTORY)
    try:
        native = run([native_program], directory)
        python = run([sys.executable, "-m", "verlix"], directory)
    finally:
        os.close(directory)
    assert native[0] == 1
    assert native[2].endswith(b"verlix: cannot read standard input: Is a directory\r\n")
    assert python[0] == 1 and python[1] == b""
    assert b"is a directory" in python[2]


def at_a_terminal(command, end=b"\x04"):
    """Runs command on a pseudo-terminal: types a line, waits for its
    translation to be shown, then types end (Ctrl-D by default). Gives what
    the terminal showed, line by line, the status, and the terminal's
    suspend key once the command has ended."""
    import pty
    import select
    import signal
    import termios
    import time

    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execv(command[0], command)
        finally:
            os._exit(127)

    def read_until(wanted, seconds=20):
        seen = b""
        deadline = time.monotonic() + seconds
        while wanted not in seen and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    seen += os.read(fd, 4096)
                except OSError:
                    break
        return seen

    try:
        banner = read_until(b"specified\r\r\n\r\r\n")
        os.write(fd, b"the band\n")
        # Shown while the program waits for the next line.
        line = read_until(b"the bandee\r\r\n")
        os.write(fd, end)
        rest = read_until(b"never comes", seconds=1)
    finally:
        # A command stopped by the keys (or that does not end) is ended, and
        # said so, rather than waited for.
        deadline = time.monotonic() + 20
        while True:
            done, status = os.waitpid(pid, os.WUNTRACED | os.WNOHANG)
            if done and not os.WIFSTOPPED(status):
                ended = os.waitstatus_to_exitcode(status)
                break
            if done or time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                ended = "stopped" if done else "did not end"
                break
            time.sleep(0.01)
        suspend_key = termios.tcgetattr(fd)[6][termios.VSUSP]
        os.close(fd)
    return banner, line, rest, ended, suspend_key


def test_at_a_terminal(native_program):
    native = at_a_terminal([native_program])
    python = at_a_terminal([sys.executable, "-m", "verlix"])
    assert native[1].endswith(b"the bandee\r\r\n") and native[3] == 0
    assert python == native


# Ctrl-Z then Enter ends typed input, as the banner says; Ctrl-C ends the
# run by its signal. Either way the terminal's suspend key is back after.
@pytest.mark.parametrize("end,status", [(b"\x1a\n", 0), (b"\x03", -2)])
def test_ending_keys_at_a_terminal(native_program, end, status):
    native = at_a_terminal([native_program], end)
    python = at_a_terminal([sys.executable, "-m", "verlix"], end)
    assert native[3] == status and native[4] == b"\x1a"
    assert python == native
