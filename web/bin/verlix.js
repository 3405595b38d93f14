#!/usr/bin/env node
// The verlix program in Node: standard input translated to standard output
// under the program's own rules (carriage returns removed, the first Ctrl-Z
// ends the text, CR LF line ends out), with its banner on standard error,
// so that `npx verlix < in.txt > out.txt` writes the bytes the program
// writes. Arguments are ignored, as the program ignores them.
import { spawnSync } from 'node:child_process';
import { closeSync, readSync, writeSync } from 'node:fs';
import { isatty } from 'node:tty';
import { library } from '../lib/library.js';
import { loadEngineSync } from '../lib/node-engine.js';

// The banner comes from the WebAssembly build, which has the program's own.
const engine = loadEngineSync();
const { Translator } = library(engine);

// A descriptor that another process left non-blocking answers EAGAIN when
// it has nothing yet: wait a moment and try again.
const pause = new Int32Array(new SharedArrayBuffer(4));
function retrying(call) {
  for (;;) {
    try {
      return call();
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error;
      Atomics.wait(pause, 0, 0, 5);
    }
  }
}

function writeAll(fd, bytes) {
  for (let at = 0; at < bytes.length;) at += retrying(() => writeSync(fd, bytes, at, bytes.length - at));
}

// "verlix: cannot ...: reason" with the reason as the system words it,
// ending in CR LF as all output does; the status is 1.
function fail(what, error) {
  const reason = String(error.message).replace(/^E[A-Z]+: /, '').replace(/, \w+$/, '');
  try {
    writeAll(2, Buffer.from(`verlix: cannot ${what}: ${reason.charAt(0).toUpperCase()}${reason.slice(1)}\r\n`));
  } catch {
    // Standard error gone too: the status still tells.
  }
  process.exit(1);
}

try {
  writeAll(2, engine.banner);
} catch {
  // A closed standard error costs the banner, not the run.
}
const translator = new Translator({ dos: true });

// Puts back the terminal typed at, where fromKeyboard has changed it.
let restoreTerminal = () => {};

// A write to a pipe whose reader has gone kills the program with SIGPIPE,
// silently, and the shell shows 128 + 13. Node ignores the signal; a
// listener added and taken away again leaves it at its default action,
// which raising it then takes. (Windows has no such signal: there it is a
// write error like any other, as it is for the program.)
function dieOfBrokenPipe(error) {
  if (process.platform === 'win32') fail('write standard output', error);
  restoreTerminal(); // a death by a signal runs no exit handler
  const ignore = () => {};
  process.on('SIGPIPE', ignore);
  process.off('SIGPIPE', ignore);
  process.kill(process.pid, 'SIGPIPE');
  process.exit(128 + 13); // not reached: the signal is delivered before kill returns
}

function translateAndWrite(bytes) {
  const out = translator.push(bytes);
  try {
    writeAll(1, out);
  } catch (error) {
    if (error.code === 'EPIPE') dieOfBrokenPipe(error);
    fail('write standard output', error);
  }
}

// Node leaves standard output open to the end, where a failure that shows
// only at the close (a late write error of a network file system) would go
// unseen: it is closed here and checked, as the program does.
function closeOutput() {
  try {
    closeSync(1);
  } catch (error) {
    if (error.code !== 'EBADF' && error.code !== 'EINTR') fail('write standard output', error);
  }
}

// Files and pipes: read by read, each read's translation written at once.
function fromFileOrPipe() {
  const input = Buffer.allocUnsafe(1 << 20);
  while (!translator.ended) {
    let count;
    try {
      count = retrying(() => readSync(0, input, 0, input.length, null));
    } catch (error) {
      if (error.code === 'EOF') break; // Windows: a pipe whose writer has gone
      fail('read standard input', error);
    }
    if (count === 0) break;
    translateAndWrite(input.subarray(0, count));
  }
}

// A POSIX terminal's suspend key (Ctrl-Z) would stop Node: it is turned off
// for the run, so that Ctrl-Z reaches the text and ends it, and the
// terminal is put back however the run ends. Lines are read as they come,
// so that a signal (Ctrl-C) is handled at once.
async function fromKeyboard() {
  const stty = (...args) => spawnSync('stty', args, { stdio: ['inherit', 'pipe', 'ignore'] });
  const saved = stty('-g');
  if (saved.status === 0 && stty('susp', 'undef').status === 0) {
    const settings = saved.stdout.toString().trim();
    restoreTerminal = () => {
      restoreTerminal = () => {};
      stty(settings);
    };
  }
  process.on('exit', () => restoreTerminal());
  for (const signal of ['SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      restoreTerminal();
      process.kill(process.pid, signal); // its own action, now that nobody listens
    });
  }
  try {
    for await (const line of process.stdin) {
      translateAndWrite(line);
      if (translator.ended) break;
    }
  } catch (error) {
    fail('read standard input', error);
  }
  restoreTerminal();
}

if (process.platform !== 'win32' && isatty(0)) await fromKeyboard();
else fromFileOrPipe();
closeOutput();
