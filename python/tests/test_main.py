"""python -m verlix against the native program built from this tree: the
same bytes on standard output and standard error, the same status."""
import os
import pty
import random
import select
import signal
import struct
import subprocess
import sys
import termios
import time

import pytest

import model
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
def test_a_failure_shown_only_at_close(native_program, fault_shim, tmp_path):
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        with open(TREE / "samples" / "sample.txt", "rb") as f, open(tmp_path / "out", "wb") as out:
            done = subprocess.run(command, stdin=f, stdout=out, stderr=subprocess.PIPE,
                                  env=fault_shim("closefail"))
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


def test_closed_error_output(native_program):
    # The banner and any message are lost; the translation and status are not.
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        with open(TREE / "samples" / "sample.txt", "rb") as f:
            done = subprocess.run(command, stdin=f, stdout=subprocess.PIPE,
                                  preexec_fn=lambda: os.close(2))
        results.append((done.returncode, done.stdout))
    native, python = results
    assert native[0] == 0 and native[1]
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


def read_until(fd, wanted, seconds=20):
    """What is read from fd until wanted comes, it ends, or seconds pass."""
    seen = b""
    deadline = time.monotonic() + seconds
    while wanted not in seen and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                piece = os.read(fd, 4096)
            except OSError:  # a terminal whose other side has gone
                break
            if not piece:
                break
            seen += piece
    return seen


def run_as_job(command, reports):
    """As a job-control shell runs command in the foreground: in a process
    group of its own that has the terminal (one whose stop is not ignored,
    as it is for a group with no parent in the session outside it). Writes
    its process id to reports, then each status waitpid() gives for it,
    until it ends."""
    job = os.fork()
    if job == 0:
        try:
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            os.tcsetpgrp(0, os.getpgrp())
            # The signals as a shell leaves them for a command.
            for number in (signal.SIGTTOU, signal.SIGPIPE):
                signal.signal(number, signal.SIG_DFL)
            os.execv(command[0], command)
        finally:
            os._exit(127)
    os.write(reports, struct.pack("i", job))
    while True:
        _, status = os.waitpid(job, os.WUNTRACED)
        os.write(reports, struct.pack("i", status))
        if not os.WIFSTOPPED(status):
            return


class Terminal:
    """A command run on a pseudo-terminal of its own, in its foreground, as
    a user types at it: the terminal's session leader itself, or a job of a
    shell there (as_job)."""

    def __init__(self, command, as_job=False):
        if as_job:
            self.reports, report_end = os.pipe()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if as_job:
                    run_as_job(command, report_end)
                else:
                    os.execv(command[0], command)
            finally:
                os._exit(127)
        self.shell = None
        if as_job:
            os.close(report_end)
            self.shell = self.pid
            self.pid = self.next_report(20)

    def next_report(self, seconds):
        """The job's next report (its id, then its statuses); None if there is
        none within seconds."""
        if not select.select([self.reports], [], [], seconds)[0]:
            return None
        report = os.read(self.reports, 4)
        return struct.unpack("i", report)[0] if len(report) == 4 else None

    def next_status(self, seconds=20):
        """The command's next stop or end; None if none came within seconds."""
        if self.shell is not None:
            return self.next_report(seconds)
        deadline = time.monotonic() + seconds
        while True:
            done, status = os.waitpid(self.pid, os.WUNTRACED | os.WNOHANG)
            if done:
                return status
            if time.monotonic() > deadline:
                return None
            time.sleep(0.01)

    def type(self, text):
        os.write(self.fd, text)

    def read_until(self, wanted, seconds=20):
        """What the terminal shows until wanted is shown, or seconds pass."""
        return read_until(self.fd, wanted, seconds)

    def settings(self):
        return termios.tcgetattr(self.fd)

    def suspend_key(self):
        return self.settings()[6][termios.VSUSP]

    def suspend_key_becomes(self, key, seconds=20):
        deadline = time.monotonic() + seconds
        while self.suspend_key() != key and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.suspend_key() == key

    def stop_signal(self):
        """The signal that stopped the command, once it has; None if it did
        not stop (or ended)."""
        status = self.next_status()
        return os.WSTOPSIG(status) if status is not None and os.WIFSTOPPED(status) else None

    def end(self):
        """The status the command ended with. A command stopped (by the keys,
        say), or that does not end, is ended, and said so, rather than
        waited for."""
        status = self.next_status()
        if status is not None and not os.WIFSTOPPED(status):
            ended = os.waitstatus_to_exitcode(status)
        else:
            os.kill(self.pid, signal.SIGKILL)
            while (final := self.next_status()) is not None and os.WIFSTOPPED(final):
                pass
            ended = "stopped" if status is not None else "did not end"
        if self.shell is not None:
            os.waitpid(self.shell, 0)
            os.close(self.reports)
        return ended


BANNER_END = b"specified\r\r\n\r\r\n"


def at_a_terminal(command, end=b"\x04"):
    """Runs command on a pseudo-terminal: types a line, waits for its
    translation to be shown, then types end (Ctrl-D by default). Gives what
    the terminal showed, line by line, the status, and the terminal's
    suspend key once the command has ended."""
    terminal = Terminal(command)
    try:
        banner = terminal.read_until(BANNER_END)
        terminal.type(b"the band\n")
        # Shown while the program waits for the next line.
        line = terminal.read_until(b"the bandee\r\r\n")
        terminal.type(end)
        rest = terminal.read_until(b"never comes", seconds=1)
    finally:
        ended = terminal.end()
        suspend_key = terminal.suspend_key()
        os.close(terminal.fd)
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


def stopped_from_outside(command, stop):
    """Runs command on a pseudo-terminal: a line typed and its translation
    shown, then the signal stop sent from outside while it waits for the
    next, then SIGCONT, another line, and Ctrl-Z Enter to end. Gives what
    was shown before the stop, the signal it stopped by, the terminal's
    settings while it was stopped, whether the suspend key was off again
    once it was continued, what was shown after, the status and the
    terminal's settings at the end."""
    terminal = Terminal(command, as_job=True)
    try:
        before = terminal.read_until(BANNER_END)
        terminal.type(b"the band\n")
        before += terminal.read_until(b"the bandee\r\r\n")
        os.kill(terminal.pid, stop)
        stopped_by = terminal.stop_signal()
        while_stopped = terminal.settings()
        os.kill(terminal.pid, signal.SIGCONT)
        taken_again = terminal.suspend_key_becomes(b"\0")
        terminal.type(b"hand\n")
        after = terminal.read_until(b"handee\r\r\n")
        terminal.type(b"\x1a\n")
        after += terminal.read_until(b"never comes", seconds=1)
    finally:
        ended = terminal.end()
        at_end = terminal.settings()
        os.close(terminal.fd)
    return before, stopped_by, while_stopped, taken_again, after, ended, at_end


# Stopped from outside (kill -TTIN, -TTOU, -TSTP) while it reads the
# keyboard: the terminal is the user's again while it is stopped (its
# suspend key back), and continued, it takes the keyboard again and goes on.
@pytest.mark.parametrize("stop", [signal.SIGTTIN, signal.SIGTTOU, signal.SIGTSTP],
                         ids=lambda s: s.name)
def test_stopped_from_outside_at_a_terminal(native_program, stop):
    native = stopped_from_outside([native_program], stop)
    python = stopped_from_outside([sys.executable, "-m", "verlix"], stop)
    assert native[1] == stop
    assert native[2][6][termios.VSUSP] == b"\x1a" and native[2] == native[6]
    assert native[3] and native[4] == b"hand\r\nhandee\r\r\n^Z\r\n" and native[5] == 0
    assert python == native


def signal_handled(pid, number):
    """Whether a signal sent to pid has been handled: pending neither for the
    process nor for any of its threads, nor blocked in any of them (as it is
    while a thread runs its handler)."""
    bit = 1 << (number - 1)

    def mask(path, field):
        try:
            with open(path) as status:
                for line in status:
                    if line.startswith(field):
                        return int(line[len(field):], 16)
        except OSError:
            pass
        return bit  # gone, or not to be read: not known to be handled

    proc = f"/proc/{pid}"
    if mask(f"{proc}/status", "ShdPnd:") & bit:
        return False
    tasks = [f"{proc}/task/{task}/status" for task in os.listdir(f"{proc}/task")]
    return not any(mask(task, field) & bit for task in tasks for field in ("SigPnd:", "SigBlk:"))


def stop_dropped_for_the_session_leader(command):
    """Runs command as the first process of a pseudo-terminal's session,
    with nothing between (as a terminal window or ssh runs it): a line
    typed and its translation shown, then SIGTSTP sent from outside, which
    the kernel drops for a process group with no parent in its session;
    then `rock ` Ctrl-Z Enter. Gives whether it stopped, whether the suspend
    key was off once the signal was handled, what was shown after, and the
    status."""
    terminal = Terminal(command)
    try:
        terminal.read_until(BANNER_END)
        terminal.type(b"hand\n")
        terminal.read_until(b"handee\r\r\n")
        os.kill(terminal.pid, signal.SIGTSTP)
        deadline = time.monotonic() + 20
        while not signal_handled(terminal.pid, signal.SIGTSTP) and time.monotonic() < deadline:
            time.sleep(0.01)
        stopped = terminal.next_status(seconds=0)
        key_off = terminal.suspend_key() == b"\0"
        terminal.type(b"rock \x1a\n")
        after = terminal.read_until(b"never comes", seconds=1)
    finally:
        ended = terminal.end()
        os.close(terminal.fd)
    return stopped, key_off, after, ended


# As its session's leader, kill -TSTP does not stop it, and Ctrl-Z stays
# text: the keyboard is taken back at once.
def test_a_stop_dropped_for_the_session_leader(native_program):
    native = stop_dropped_for_the_session_leader([native_program])
    python = stop_dropped_for_the_session_leader([sys.executable, "-m", "verlix"])
    assert native == (None, True, b"rock ^Z\r\nlockee ", 0)
    assert python == native


def signalled_while_reading_a_pipe(command, sent, ignored_from_start):
    """Runs command on a pipe: a line written and its translation read back,
    then the signal sent from outside while it waits for more, then another
    line and the end of the input. Gives whether it translated the line
    written after the signal, its status, standard output and standard
    error. (A signal that ends it does so before it can read again.)"""
    at_start = (lambda: signal.signal(sent, signal.SIG_IGN)) if ignored_from_start else None
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=at_start)
    process.stdin.write(b"the band\n")
    process.stdin.flush()
    out = read_until(process.stdout.fileno(), b"the bandee\r\n")
    process.send_signal(sent)
    try:
        process.stdin.write(b"hand\n")
        process.stdin.flush()
    except BrokenPipeError:
        pass
    out += read_until(process.stdout.fileno(), b"handee\r\n")
    went_on = out.endswith(b"handee\r\n")
    try:
        process.stdin.close()
    except BrokenPipeError:
        pass
    out += process.stdout.read()
    err = process.stderr.read()
    return went_on, process.wait(timeout=20), out, err


# A signal from outside while it waits for a pipe acts as on a program:
# SIGINT ends it at once, by that signal; a SIGINT ignored by whoever
# started it stays ignored.
@pytest.mark.parametrize("ignored_from_start,went_on,status,typed", [
    (False, False, -signal.SIGINT, b"the band\n"),
    (True, True, 0, b"the band\nhand\n"),
])
def test_sigint_while_reading_a_pipe(native_program, ignored_from_start, went_on, status, typed):
    native, python = (signalled_while_reading_a_pipe(command, signal.SIGINT, ignored_from_start)
                      for command in ([native_program], [sys.executable, "-m", "verlix"]))
    assert native[:3] == (went_on, status, model.translate(typed, dos=True))
    assert python == native


# A reader that goes away (`python -m verlix < big | head`) ends it by
# SIGPIPE, quietly, as it does the program.
def test_a_reader_that_goes_away(native_program, tmp_path):
    big = tmp_path / "big.txt"
    big.write_bytes((TREE / "samples" / "sample.txt").read_bytes() * 20000)
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        with open(big, "rb") as f:
            process = subprocess.Popen(command, stdin=f, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            head = process.stdout.read(1000)
            process.stdout.close()
            err = process.stderr.read()
            results.append((process.wait(timeout=20), head, err))
    native, python = results
    assert native[0] == -signal.SIGPIPE
    assert native[1] == model.translate(big.read_bytes()[:2000], dos=True)[:1000]
    assert python == native


# Standard input and output one file, with all of it left to read
# (`python -m verlix < f >> f`): refused as by the program, the file
# untouched.
def test_input_that_is_also_the_output(native_program, tmp_path):
    text = (TREE / "samples" / "sample.txt").read_bytes() * 50
    results = []
    for command in ([native_program], [sys.executable, "-m", "verlix"]):
        same = tmp_path / "same.txt"
        same.write_bytes(text)
        with open(same, "rb") as source, open(same, "ab") as target:
            done = subprocess.run(command, stdin=source, stdout=target, stderr=subprocess.PIPE,
                                  timeout=60)
        results.append((done.returncode, done.stderr, same.read_bytes() == text))
    native, python = results
    assert native[0] == 1 and native[2]
    assert native[1].endswith(b"\r\n\r\nverlix: cannot read standard input: input file is output file\r\n")
    assert python == native


# What Python itself wrote to standard output before the program runs (a
# site customisation, say) comes first, and is not lost when the program
# closes standard output.
def test_what_python_wrote_before_comes_first(native_program):
    sample = TREE / "samples" / "sample.txt"
    with open(sample, "rb") as f:
        native = run([native_program], f)
    script = ("import runpy, sys; sys.stdout.write('before the run; '); "
              "runpy.run_module('verlix', run_name='__main__')")
    # Standard output buffered, as Python has it unless told otherwise.
    buffered = {name: value for name, value in os.environ.items() if name != "PYTHONUNBUFFERED"}
    with open(sample, "rb") as f:
        done = subprocess.run([sys.executable, "-c", script], stdin=f, capture_output=True,
                              env=buffered)
    python = done.returncode, done.stdout, done.stderr
    assert native[0] == 0
    assert python == (0, b"before the run; " + native[1], native[2])


# Other threads run while the program waits for its input, and a second run
# in the same process is refused: the first has closed standard output.
# The thread is let go once the banner shows that the program runs.
OTHER_THREAD = """
import os, threading
from verlix._program import run_filter

def beat():
    os.read(GO, 1)
    os.write(BEATS, b"meanwhile")

threading.Thread(target=beat, daemon=True).start()
status = run_filter()
os.write(BEATS, b", then %d" % status)
run_filter()
"""


def test_other_threads_run_while_it_waits():
    go, go_end = os.pipe()
    beats, beat_end = os.pipe()
    script = f"GO, BEATS = {go}, {beat_end}\n" + OTHER_THREAD
    process = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               pass_fds=[go, beat_end])
    os.close(go)
    os.close(beat_end)
    with os.fdopen(beats, "rb") as beat:
        banner = read_until(process.stderr.fileno(), b"specified\r\n\r\n")
        os.write(go_end, b"!")
        meanwhile = read_until(beat.fileno(), b"meanwhile", seconds=10)
        process.stdin.write(b"the band\n")
        process.stdin.close()
        out = process.stdout.read()
        err = banner + process.stderr.read()
        process.wait(timeout=20)
        after = beat.read()
    os.close(go_end)
    assert meanwhile == b"meanwhile"
    assert out == model.translate(b"the band\n", dos=True)
    assert after == b", then 0"
    assert process.returncode == 1
    assert err.endswith(b"RuntimeError: run_filter() runs once in a process: "
                        b"it closes standard output\n")
