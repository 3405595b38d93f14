#!/usr/bin/env node
// The verlix program in Node: standard input translated to standard output
// under the program's own rules (carriage returns removed, the first Ctrl-Z
// ends the text, CR LF line ends out), with its banner on standard error,
// so that `npx verlix < in.txt > out.txt` writes the bytes the program
// writes. Arguments are ignored, as the program ignores them.
import { closeSync, constants, fstatSync, openSync, readFileSync, readSync, writeSync } from 'node:fs';
import { isatty } from 'node:tty';
import { library } from '../lib/library.js';
import { loadEngineSync } from '../lib/node-engine.js';
import { raiseAsTheSystemWould, takeKeyboard } from '../lib/terminal.js';

// The banner comes from the WebAssembly build, which has the program's own.
const engine = loadEngineSync();
const { Translator } = library(engine);

// A descriptor that another process left non-blocking answers EAGAIN when
// it has nothing yet, and Node has no call that waits for it. So the first
// EAGAIN opens the same pipe or terminal again through /dev/fd, which on
// Linux gives a description of its own, blocking, without changing the
// other process's (a file never answers EAGAIN, so no offset is lost);
// where that does not help (a socket, or /dev/fd as a duplicate), the
// descriptor is tried again every 5 ms.
const pause = new Int32Array(new SharedArrayBuffer(4));
function waitingDescriptor(fd, flags) {
  const stream = { fd, reopened: false };
  stream.retrying = (call) => {
    for (;;) {
      try {
        return call(stream.fd);
      } catch (error) {
        if (error.code !== 'EAGAIN') throw error;
        if (!stream.reopened) {
          stream.reopened = true;
          try {
            stream.fd = openSync(`/dev/fd/${fd}`, flags);
            continue;
          } catch {
            // Polled, then.
          }
        }
        Atomics.wait(pause, 0, 0, 5);
      }
    }
  };
  return stream;
}
// (A terminal opened so must not become the controlling one.)
const noTerminal = constants.O_NOCTTY ?? 0;
const input = waitingDescriptor(0, constants.O_RDONLY | noTerminal);
const output = waitingDescriptor(1, constants.O_WRONLY | noTerminal);
const errors = waitingDescriptor(2, constants.O_WRONLY | noTerminal);

function writeAll(stream, bytes) {
  for (let at = 0; at < bytes.length;) at += stream.retrying((fd) => writeSync(fd, bytes, at, bytes.length - at));
}

// The program's line for a failure to read or write (from the WebAssembly
// build), with the reason as the system words it; the status is 1.
function fail(what, error) {
  const reason = String(error.message).replace(/^E[A-Z]+: /, '').replace(/, \w+$/, '');
  try {
    writeAll(errors, engine.failure(what === 'write', reason.charAt(0).toUpperCase() + reason.slice(1)));
  } catch {
    // Standard error gone too: the status still tells.
  }
  process.exit(1);
}

try {
  writeAll(errors, engine.banner);
} catch {
  // A closed standard error costs the banner, not the run.
}

// Input that is also the output (`npx verlix < f >> f`): one regular file,
// with text in it still to read. Reading it would reach what is written,
// and the file would grow until the disk is full, so the program refuses
// it, and so does this. Node has no call that tells where the input's
// offset stands; Linux tells it in /proc/self/fdinfo/0, and elsewhere any
// text in the file counts as text still to read (a file the shell has
// emptied for `> f` has none, and runs as before).
function inputOffset() {
  try {
    const pos = /^pos:\s*(\d+)/m.exec(readFileSync('/proc/self/fdinfo/0', 'latin1'));
    return pos ? Number(pos[1]) : 0;
  } catch {
    return 0;
  }
}

function inputIsOutput() {
  try {
    const [i, o] = [fstatSync(0), fstatSync(1)];
    return i.isFile() && o.isFile() && i.dev === o.dev && i.ino === o.ino && inputOffset() < i.size;
  } catch {
    return false;
  }
}
if (inputIsOutput()) {
  writeAll(errors, engine.failure(false, engine.sameFileReason));
  process.exit(1);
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
  if (process.platform === 'win32') fail('write', error);
  restoreTerminal(); // a death by a signal runs no exit handler
  raiseAsTheSystemWould('SIGPIPE');
  process.exit(128 + 13); // not reached: the signal is delivered before kill returns
}

function translateAndWrite(bytes) {
  const out = translator.push(bytes);
  try {
    writeAll(output, out);
  } catch (error) {
    if (error.code === 'EPIPE') dieOfBrokenPipe(error);
    fail('write', error);
  }
}

// Node leaves standard output open to the end, where a failure that shows
// only at the close (a late write error of a network file system) would go
// unseen: it is closed here and checked, as the program does.
function closeOutput() {
  for (const fd of new Set([output.fd, 1])) {
    try {
      closeSync(fd);
    } catch (error) {
      if (error.code !== 'EBADF' && error.code !== 'EINTR') fail('write', error);
    }
  }
}

// Files and pipes: read by read, each read's translation written at once.
function fromFileOrPipe() {
  const bytes = Buffer.allocUnsafe(1 << 20);
  while (!translator.ended) {
    let count;
    try {
      count = input.retrying((fd) => readSync(fd, bytes, 0, bytes.length, null));
    } catch (error) {
      if (error.code === 'EOF') break; // Windows: a pipe whose writer has gone
      fail('read', error);
    }
    if (count === 0) break;
    translateAndWrite(bytes.subarray(0, count));
  }
}

// Typed at a POSIX terminal: lines are read as they come, so that a
// signal (Ctrl-C) is handled at once, with the suspend key off for the run
// (lib/terminal.js).
async function fromKeyboard() {
  restoreTerminal = takeKeyboard();
  try {
    for await (const line of process.stdin) {
      translateAndWrite(line);
      if (translator.ended) break;
    }
  } catch (error) {
    fail('read', error);
  }
  restoreTerminal();
}

if (process.platform !== 'win32' && isatty(0)) await fromKeyboard();
else fromFileOrPipe();
closeOutput();
