# The verlix command typed at, on a terminal (a pty): the text ends at
# Ctrl-Z and Enter, or Ctrl-C ends the run, or (broken-pipe) standard
# output is a pipe that nobody reads, so the first line's translation
# ends the run by SIGPIPE; and each way the terminal is left as it was
# found. Prints what the terminal showed, as JSON, for
# fresh-project.test.js; exits 1, saying why, where something is wrong.
#
# python3 keyboard.py ctrl-z|ctrl-c|broken-pipe COMMAND...
import json
import os
import select
import subprocess
import sys
import termios
import time

how, command = sys.argv[1], sys.argv[2:]
master, slave = os.openpty()
before = termios.tcgetattr(slave)
output = slave
if how == 'broken-pipe':
    reader, output = os.pipe()
    os.close(reader)
run = subprocess.Popen(command, stdin=slave, stdout=output, stderr=slave, start_new_session=True,
                       preexec_fn=lambda: __import__('fcntl').ioctl(0, termios.TIOCSCTTY, 0))
if output != slave:
    os.close(output)
shown = b''


def read_until(wanted, seconds=20):
    global shown
    end = time.time() + seconds
    while wanted not in shown:
        if time.time() > end:
            sys.exit(f'waited for {wanted!r}; the terminal showed {shown!r}')
        if select.select([master], [], [], 0.1)[0]:
            try:
                shown += os.read(master, 4096)
            except OSError:
                break


def suspend_key_off():
    return termios.tcgetattr(slave)[6][termios.VSUSP] == b'\0'


read_until(b'Output is to the screen, or output.txt if specified')
end = time.time() + 20
while not suspend_key_off():  # the command takes the keyboard just after its banner
    if time.time() > end:
        sys.exit('the suspend key was never turned off')
    time.sleep(0.02)
os.write(master, b'the band played on\r')
if how != 'broken-pipe':  # (there the translation goes to the pipe, and the run ends)
    read_until(b'bandee')
if how == 'ctrl-z':
    os.write(master, b'hand\x1a and more\r')
elif how == 'ctrl-c':
    os.write(master, b'\x03')
status = run.wait(timeout=20)
time.sleep(0.1)
while select.select([master], [], [], 0.1)[0]:
    try:
        shown += os.read(master, 4096)
    except OSError:
        break
after = termios.tcgetattr(slave)
# The status as a shell shows it: 128 + the signal's number for a death by
# a signal (npx passes on its command's death as that exit status).
if status < 0:
    status = 128 - status
print(json.dumps({'status': status, 'shown': shown.decode('latin1'), 'restored': after == before}))
