# The verlix command typed at on a terminal (a pty), with this script as
# the shell would be and no shell in between to clean up after it: the
# command runs as a job in the foreground of the session this script
# leads, or (leader-stop) as the leader of a session of its own, whose
# group no one could continue, so that the system drops a stop sent to it.
# Prints what happened, as JSON, for terminal.test.js.
#
# python3 terminal.py end SIGNAL COMMAND...          the signal once the keyboard is taken
# python3 terminal.py stop SIGNAL COMMAND...         the stop, then a continue in front,
#                                                    then "hand " Ctrl-Z Enter
# python3 terminal.py stop-behind SIGNAL COMMAND...  the same, but continued behind first
#                                                    (as bg does), a line typed, which it
#                                                    must stop to read, then sent to the
#                                                    front (as fg does)
# python3 terminal.py stop-behind-shell-reads SIGNAL COMMAND...
#                                                    the same, but the line is read by this
#                                                    script (as the shell reads "fg"), so
#                                                    that the command, sent to the front,
#                                                    finds nothing to read
# python3 terminal.py leader-stop SIGNAL COMMAND...  the stop to a session leader, then
#                                                    "hand " Ctrl-Z Enter
# python3 terminal.py other-terminal - COMMAND...    standard streams on a terminal that is
#                                                    not the command's controlling one (in
#                                                    whose front it runs): left alone; then
#                                                    "hand" Enter Ctrl-D
# python3 terminal.py through-dev-tty-HOW SIGNAL COMMAND...
#                                                    HOW with standard input opened as
#                                                    /dev/tty, the controlling terminal's
#                                                    other name (npx verlix < /dev/tty)
import json
import os
import resource
import signal
import subprocess
import sys
import termios
import threading
import time

how, signal_name, command = sys.argv[1], sys.argv[2], sys.argv[3:]
through_dev_tty = how.startswith('through-dev-tty-')
how = how.removeprefix('through-dev-tty-')
sent = signal.Signals[signal_name] if signal_name != '-' else None
patience = 10  # seconds: a failure bound, not a speed target

leader = how == 'leader-stop'
if not leader:
    os.setsid()  # this script leads the session, as a shell does
master, slave = os.openpty()
# The terminal that controls the session: the one typed at, or another.
control = os.openpty()[1] if how == 'other-terminal' else slave
if not leader:
    import fcntl
    fcntl.ioctl(control, termios.TIOCSCTTY, 0)
before = termios.tcgetattr(slave)


def start_child():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if leader:
        os.setsid()
        import fcntl
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    else:
        # A job of its own, put in front, as a shell starts one.
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(control, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    if through_dev_tty:
        os.dup2(os.open('/dev/tty', os.O_RDONLY), 0)


run = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, preexec_fn=start_child)
shown = bytearray()


def collect():
    while True:
        try:
            got = os.read(master, 4096)
        except OSError:
            return
        if not got:
            return
        shown.extend(got)


threading.Thread(target=collect, daemon=True).start()


def suspend_key_off():
    return termios.tcgetattr(slave)[6][termios.VSUSP] == b'\0'


def wait_for(condition, seconds=patience):
    end = time.time() + seconds
    while not condition():
        if time.time() > end:
            return False
        time.sleep(0.01)
    return True


def finish(**result):
    if run.poll() is None:
        run.kill()
        run.wait()
        result.setdefault('status', 'still running')
    result['restored'] = termios.tcgetattr(slave) == before
    result['shown'] = shown.decode('latin1')
    print(json.dumps(result))
    sys.exit(0)


def status_of(returncode):
    if returncode is None:
        return 'still running'
    return f'killed by {signal.Signals(-returncode).name}' if returncode < 0 else f'exit {returncode}'


def type_the_end(keys, result):
    """Types "hand" and keys that end the text, and finishes."""
    before_text = len(shown)
    os.write(master, keys)
    try:
        run.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        pass
    # (The translation may still be on its way from the pty once it has ended.)
    result['translated'] = wait_for(lambda: b'handee' in shown[before_text:], 1)
    finish(status=status_of(run.returncode), **result)


if how == 'other-terminal':
    wait_for(lambda: b'output.txt if specified' in shown)
    time.sleep(1)  # time to take the keyboard, which it must not
    type_the_end(b'hand\r\x04', {'taken': suspend_key_off()})

if not wait_for(lambda: b'output.txt if specified' in shown and suspend_key_off()):
    finish(error='the suspend key was never turned off')
os.kill(run.pid, sent)

if how == 'end':
    try:
        run.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        pass
    finish(status=status_of(run.returncode))

result = {}
behind = how in ('stop-behind', 'stop-behind-shell-reads')
if how == 'stop' or behind:
    _, status = os.waitpid(run.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        finish(status=status_of(-os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)),
               error='not stopped')
    result['stopped_by'] = signal.Signals(os.WSTOPSIG(status)).name
    result['restored_while_stopped'] = termios.tcgetattr(slave) == before
    if behind:
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(slave, os.getpgrp())
        os.kill(run.pid, signal.SIGCONT)
        time.sleep(1)
        result['taken_behind'] = suspend_key_off()
        # A line typed meanwhile: reading it from behind stops the command
        # (SIGTTIN), and it is read once in front.
        os.write(master, b'the band\r')
        result['stopped_reading_behind'] = None
        end = time.time() + patience
        while time.time() < end:
            pid, status = os.waitpid(run.pid, os.WNOHANG | os.WUNTRACED)
            if pid and os.WIFSTOPPED(status):
                result['stopped_reading_behind'] = signal.Signals(os.WSTOPSIG(status)).name
                break
            time.sleep(0.01)
        if how == 'stop-behind-shell-reads':
            os.read(slave, 100)  # once the command has tried to read it
        os.tcsetpgrp(slave, run.pid)
    os.kill(run.pid, signal.SIGCONT)
    result['keyboard_taken_back'] = wait_for(suspend_key_off)
else:
    time.sleep(1)  # the stop handled, and dropped by the system
    result['keyboard_taken_back'] = suspend_key_off()
type_the_end(b'hand \x1a\r', result)
