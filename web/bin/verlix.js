#!/usr/bin/env node
// The verlix program in Node: standard input translated to standard output
// under the program's own rules (carriage returns removed, the first Ctrl-Z
// ends the text, CR LF line ends out), with its banner on standard error,
// so that `npx verlix < in.txt > out.txt` writes the bytes the program
// writes. Arguments are ignored, as the program ignores them.
import { spawnSync } from 'node:child_process';
import { readSync, writeSync } from 'node:fs';
import { isatty } from 'node:tty';
import { Translator } from '../verlix.js';

const banner = '\r\n\r\nQuarrendel \'Quorvan Style\' text translator V1.0\r\n\r\n' +
  'Usage: VERLIX [< input.txt [[> output.txt]]\r\n\r\n' +
  'If input.txt is omitted input is from the keyboard until you enter Ctrl-Z.\r\n' +
  'Output is to the screen, or output.txt if specified\r\n\r\n';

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
  writeAll(2, Buffer.from(banner, 'latin1'));
} catch {
  // A closed standard error costs the banner, not the run.
}
const translator = new Translator({ dos: true });

function translateAndWrite(bytes) {
  const out = translator.push(bytes);
  try {
    writeAll(1, out);
  } catch (error) {
    fail('write standard output', error);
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
  let restore = () => {};
  if (saved.status === 0 && stty('susp', 'undef').status === 0) {
    const settings = saved.stdout.toString().trim();
    restore = () => {
      restore = () => {};
      stty(settings);
    };
  }
  process.on('exit', () => restore());
  for (const signal of ['SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      restore();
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
  restore();
}

if (process.platform !== 'win32' && isatty(0)) await fromKeyboard();
else fromFileOrPipe();
