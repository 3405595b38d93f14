// The terminal typed at, for the command in Node, as the program leaves
// it: the suspend key (Ctrl-Z) is off for the run, so that Ctrl-Z reaches
// the text and ends it, and the terminal is put back however the run ends
// or stops. POSIX only.
import { spawnSync } from 'node:child_process';
import { closeSync, constants as files, fstatSync, openSync, readFileSync, statSync } from 'node:fs';
import { constants } from 'node:os';

// stty on the terminal of standard input, opened again for it (on Linux a
// description of its own): a child's start clears O_NONBLOCK on the
// descriptions it is given as standard streams, and on this process's own
// the event loop's next read of the terminal would then block, with no
// signal listener run until a line comes.
function stty(...args) {
  let terminal = 'inherit';
  try {
    terminal = openSync('/dev/fd/0', files.O_RDONLY | (files.O_NOCTTY ?? 0));
  } catch {
    // Standard input itself, then.
  }
  try {
    return spawnSync('stty', args, { stdio: [terminal, 'pipe', 'ignore'] });
  } finally {
    if (terminal !== 'inherit') closeSync(terminal);
  }
}

// Whether standard input is the controlling terminal (by its own name or
// as /dev/tty) and this process's group its foreground group: a change of
// the terminal from behind would stop the process (SIGTTOU), and another
// terminal is not ours to change.
function inForeground() {
  try {
    const stat = readFileSync('/proc/self/stat', 'latin1');
    const [, , group, , terminal, front] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const input = fstatSync(0).rdev;
    return group === front && (input === Number(terminal) || input === statSync('/dev/tty').rdev);
  } catch {
    const ps = spawnSync('ps', ['-o', 'pgid=,tpgid=', '-p', String(process.pid)], { encoding: 'latin1' });
    const [group, front] = ps.stdout.trim().split(/\s+/);
    return ps.status === 0 && group === front;
  }
}

// Signals whose default action does not end a process; every other one of
// the system's list ends it, and the terminal is put back first. Node
// cannot listen for SIGKILL and SIGSTOP; it keeps SIGUSR1 for its
// inspector (there it does not end the process) and ignores SIGXFSZ (as
// the program does). A listener for SIGBUS, SIGFPE, SIGILL or SIGSEGV
// would return to the faulting instruction (Node puts the terminal back
// itself on SIGSEGV). Real-time signals have no name in Node's list, and
// no listener.
const stopping = ['SIGTSTP', 'SIGTTIN', 'SIGTTOU'];
const leftAlone = new Set(['SIGCHLD', 'SIGCONT', 'SIGURG', 'SIGWINCH', 'SIGINFO', 'SIGSTOP', ...stopping,
  'SIGKILL', 'SIGUSR1', 'SIGXFSZ', 'SIGBUS', 'SIGFPE', 'SIGILL', 'SIGSEGV']);
// (Each number once: SIGIOT is SIGABRT, SIGPOLL is SIGIO.)
const firstNames = Object.keys(constants.signals).filter(
  (name, i, names) => names.findIndex((n) => constants.signals[n] === constants.signals[name]) === i);
export const endingSignals = firstNames.filter((name) => !leftAlone.has(name));

// Gives the signal its default action, as the system has it, and raises
// it: a death by it (or a stop) as the program's, whose status the shell
// shows. A listener added and taken away again leaves the default action,
// also for SIGPIPE, which Node ignores otherwise.
export function raiseAsTheSystemWould(signal) {
  const none = () => {};
  process.removeAllListeners(signal);
  process.on(signal, none);
  process.off(signal, none);
  process.kill(process.pid, signal); // delivered before kill returns
}

// Turns the suspend key off if standard input is the terminal whose
// foreground this process is, and keeps it off for the run: every ending
// signal puts the terminal back and then ends the process; a stop puts it
// back, and the keyboard is taken again once the process is continued in
// the foreground. Returns the function that puts the terminal back.
export function takeKeyboard() {
  let settings = null; // the terminal as found, while the key is off
  // A stop puts the terminal back and stops; once continued, the keyboard
  // is taken again if the process is in front. Its listener is there only
  // while the key is off: from behind, a read or write of the terminal
  // raises SIGTTIN or SIGTTOU, and the system repeats the call that raised
  // it after each listener, for ever; its own action stops the process,
  // and there is nothing to put back then.
  const stop = (signal) => {
    release();
    raiseAsTheSystemWould(signal); // stopped here until continued
    // Continued, or never stopped: a group that no process outside it in
    // the session could continue (a session leader's) is not stopped by
    // the system at all.
    take();
  };
  const take = () => {
    if (settings !== null || !inForeground()) return;
    const saved = stty('-g');
    if (saved.status !== 0) return;
    for (const signal of stopping) process.on(signal, stop);
    if (stty('susp', 'undef').status === 0) settings = saved.stdout.toString().trim();
    else for (const signal of stopping) process.off(signal, stop);
  };
  const release = () => {
    if (settings === null) return;
    stty(settings);
    settings = null;
    for (const signal of stopping) process.off(signal, stop);
  };
  // The listeners go in first, so that no signal finds the terminal
  // changed and nothing to put it back; where the keyboard is not taken
  // after all, they go again.
  const listeners = [['exit', release]];
  for (const signal of endingSignals) {
    listeners.push([signal, () => {
      release();
      raiseAsTheSystemWould(signal);
      process.exit(128 + constants.signals[signal]); // not reached
    }]);
  }
  // Continued after a stop that the listener above did not see (SIGSTOP),
  // or sent to the front after a continue behind it.
  listeners.push(['SIGCONT', take]);
  for (const [event, listener] of listeners) process.on(event, listener);
  take();
  if (settings === null) for (const [event, listener] of listeners) process.off(event, listener);
  return release;
}
