// The command (bin/verlix.js) at a terminal as the program is there, on a
// pty with no shell in between (terminal.py): every signal that ends it
// puts the terminal back first, a stop puts it back and a continue in
// front takes the keyboard again, and a stop that the system drops (to a
// session leader) gives the keyboard back at once. And standard input or
// output that another process left non-blocking is waited on, not polled.
// The native program goes through the same cases, where it is built
// (VERLIX_PROGRAM, default build/verlix beside web/): the command must do
// as it does. Needs dist/ (bash build.sh). Linux: the pty harness and /proc.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { constants } from 'node:os';

const here = dirname(fileURLToPath(import.meta.url));
const command = [process.execPath, join(here, '..', 'bin', 'verlix.js')];
const nativeProgram = process.env.VERLIX_PROGRAM || join(here, '..', '..', 'build', 'verlix');
const programs = [['the command', command]];
if (existsSync(nativeProgram)) programs.push(['the program', [nativeProgram]]);
const linux = process.platform === 'linux';

// Each program through one case of terminal.py, and what it printed.
function typed(how, signal) {
  return programs.map(([name, line]) => {
    const run = spawnSync('python3', [join(here, 'terminal.py'), how, signal, ...line],
      { encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 0, `${name}, ${how} ${signal}: ${run.stdout}${run.stderr}`);
    return [name, JSON.parse(run.stdout)];
  });
}

// Linux's signals whose default action ends a process, as signal(7) has
// them, but those Node keeps for itself (SIGUSR1) or whose listener would
// return to the fault (SIGBUS, SIGFPE, SIGILL); SIGSEGV Node puts the
// terminal back for itself.
const ending = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTRAP', 'SIGABRT', 'SIGUSR2', 'SIGPIPE', 'SIGALRM', 'SIGTERM',
  'SIGSTKFLT', 'SIGXCPU', 'SIGVTALRM', 'SIGPROF', 'SIGIO', 'SIGPWR', 'SIGSYS', 'SIGSEGV'];

test('every signal that ends the command puts the terminal back first', { skip: !linux, timeout: 300000 }, () => {
  for (const signal of ending) {
    for (const [name, run] of typed('end', signal))
      assert.deepEqual([run.status, run.restored], [`killed by ${signal}`, true], `${name}, ${signal}: ${run.error ?? ''}`);
  }
});

for (const signal of ['SIGTSTP', 'SIGTTIN', 'SIGTTOU']) {
  test(`kill -${signal.slice(3)}, then a continue in front: the terminal back while stopped, Ctrl-Z after`,
    { skip: !linux, timeout: 60000 }, () => {
      for (const [name, run] of typed('stop', signal)) {
        assert.equal(run.stopped_by, signal, `${name}: ${run.error}`);
        assert.equal(run.restored_while_stopped, true, `${name}: the terminal put back while stopped`);
        assert.equal(run.keyboard_taken_back, true, `${name}: the suspend key off again after the continue`);
        assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
      }
    });
}

test('kill -TSTP, continued behind, a line typed, then sent to the front: the keyboard taken only in front',
  { skip: !linux, timeout: 60000 }, () => {
    for (const [name, run] of typed('stop-behind', 'SIGTSTP')) {
      assert.equal(run.restored_while_stopped, true, `${name}: the terminal put back while stopped`);
      assert.equal(run.taken_behind, false, `${name}: the terminal left alone while behind`);
      assert.equal(run.stopped_reading_behind, 'SIGTTIN', `${name}: stopped to read from behind`);
      assert.equal(run.keyboard_taken_back, true, `${name}: the suspend key off again in front`);
      assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
    }
  });

// The line read by the shell instead (as it reads "fg"): sent to the front
// with nothing to read, the command must still take the keyboard, which it
// cannot while its event loop is blocked in a read of the terminal.
test('kill -TSTP, continued behind, a line the shell reads, then sent to the front: the keyboard taken',
  { skip: !linux, timeout: 60000 }, () => {
    for (const [name, run] of typed('stop-behind-shell-reads', 'SIGTSTP')) {
      assert.equal(run.stopped_reading_behind, 'SIGTTIN', `${name}: stopped to read from behind`);
      assert.equal(run.keyboard_taken_back, true, `${name}: the suspend key off again in front`);
      assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
    }
  });

test('a stop the system drops (the command leads its session): the keyboard taken back at once',
  { skip: !linux, timeout: 60000 }, () => {
    for (const [name, run] of typed('leader-stop', 'SIGTSTP')) {
      assert.equal(run.keyboard_taken_back, true, `${name}: the suspend key off again`);
      assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
    }
  });

test('standard input opened as /dev/tty: the controlling terminal still, its keyboard taken and put back',
  { skip: !linux, timeout: 60000 }, () => {
    for (const [name, run] of typed('through-dev-tty-end', 'SIGTERM'))
      assert.deepEqual([run.status, run.restored], ['killed by SIGTERM', true], `${name}: ${run.error ?? ''}`);
    for (const [name, run] of typed('through-dev-tty-stop', 'SIGTSTP')) {
      assert.equal(run.keyboard_taken_back, true, `${name}: the suspend key off again after the continue`);
      assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
    }
  });

test('standard input a terminal that is not the controlling one: left alone, as the program leaves it',
  { skip: !linux, timeout: 60000 }, () => {
    for (const [name, run] of typed('other-terminal', '-')) {
      assert.equal(run.taken, false, `${name}: the suspend key of a terminal it does not run in front of`);
      assert.deepEqual([run.status, run.translated, run.restored], ['exit 0', true, true], name);
    }
  });

// The main thread's voluntary context switches: each wake of a poll is one.
function wakes(pid) {
  return Number(readFileSync(`/proc/${pid}/task/${pid}/status`, 'latin1').match(/voluntary_ctxt_switches:\s*(\d+)/)[1]);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A pipe with O_NONBLOCK on its description, held by python3 as another
// process would leave it: standard input with nothing in it yet, or
// standard output that nobody reads yet. The command must sleep until the
// pipe is ready (a poll every 5 ms would wake it some 200 times a second),
// then give the whole translation.
for (const side of ['input', 'output']) {
  test(`non-blocking standard ${side}, left so by another process: waited on, not polled`,
    { skip: !linux, timeout: 60000 }, async () => {
      const text = Buffer.from('the band played on\n'.repeat(side === 'output' ? 200000 : 1));
      const harness = `
import os, subprocess, sys, time
r, w = os.pipe()
os.set_blocking(${side === 'input' ? 'r' : 'w'}, False)
text = sys.stdin.buffer.read()
if '${side}' == 'input':
    run = subprocess.Popen(sys.argv[1:], stdin=r, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.close(r)
    print(run.pid, flush=True, file=sys.stderr)
    sys.stdin.close(); time.sleep(1.5)
    os.write(w, text); os.close(w)
    out = run.stdout.read()
else:
    import tempfile
    source = tempfile.TemporaryFile()
    source.write(text); source.seek(0)
    run = subprocess.Popen(sys.argv[1:], stdin=source, stdout=w, stderr=subprocess.DEVNULL)
    os.close(w)
    print(run.pid, flush=True, file=sys.stderr)
    time.sleep(1.5)
    out = b''
    while chunk := os.read(r, 1 << 16):
        out += chunk
sys.stdout.buffer.write(out)
sys.exit(run.wait())
`;
      const child = spawn('python3', ['-c', harness, ...command], { stdio: ['pipe', 'pipe', 'pipe'] });
      const out = [];
      child.stdout.on('data', (chunk) => out.push(chunk));
      child.stdin.end(text);
      const pid = await new Promise((resolve) => child.stderr.once('data', (line) => resolve(Number(line))));
      await sleep(500); // started, and waiting
      const first = wakes(pid);
      await sleep(700);
      const woken = wakes(pid) - first;
      const status = await new Promise((resolve) => child.on('close', resolve));
      assert.equal(status, 0);
      assert.ok(woken < 20, `woken ${woken} times in 0.7 s while waiting`);
      const expected = text.toString().replaceAll('the band played on\n', 'the bandee prayed on\r\n');
      assert.equal(Buffer.concat(out).toString(), expected);
    });
}

// Why the command cannot keep ignored what its parent ignored, as the
// program does (the README says so): Node sets every signal but SIGPIPE and
// SIGXFSZ back to its default action before any script runs, so that
// /proc/self/status tells only what Node ignores. Should a Node keep them,
// this fails, and the command can read them there.
test('Node forgets which signals its parent ignored', { skip: !linux }, () => {
  const script = "const status = require('fs').readFileSync('/proc/self/status', 'latin1');" +
    'process.stdout.write(status.match(/SigIgn:\\s*(\\w+)/)[1])';
  const run = spawnSync('sh', ['-c', `trap '' HUP INT TERM; exec "$0" -e "$1"`, process.execPath, script],
    { encoding: 'utf8' });
  const ignored = BigInt(`0x${run.stdout}`);
  const has = (name) => (ignored >> BigInt(constants.signals[name] - 1)) & 1n;
  assert.deepEqual(['SIGHUP', 'SIGINT', 'SIGTERM', 'SIGPIPE', 'SIGXFSZ'].map(has), [0n, 0n, 0n, 1n, 1n]);
});
