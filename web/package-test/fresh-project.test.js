// The package as its users receive it: the packed tarball installed into a
// fresh project, used from JavaScript and from TypeScript with the shipped
// typings, and its command run as `npx verlix < in.txt > out.txt` against
// the native program's bytes, banner and status.
//
// VERLIX_TARBALL names the tarball (npm pack's); VERLIX_PROGRAM the native
// program (default: build/verlix beside web/).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { random } from '../test/helpers.js';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, '..');
const tarball = process.env.VERLIX_TARBALL;
const program = process.env.VERLIX_PROGRAM || join(web, '..', 'build', 'verlix');
const tsc = join(web, 'node_modules', '.bin', 'tsc');

let project;

before(() => {
  assert.ok(tarball && existsSync(tarball), `VERLIX_TARBALL must name the packed package (${tarball})`);
  assert.ok(existsSync(program), `the native program is needed at ${program} (VERLIX_PROGRAM)`);
  project = mkdtempSync(join(tmpdir(), 'verlix-fresh-'));
  cpSync(join(here, 'project'), project, { recursive: true });
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'fresh', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', resolve(tarball)],
    { cwd: project, stdio: 'pipe' });
});

after(() => {
  if (project) rmSync(project, { recursive: true, force: true });
});

test('the tarball holds the licence, and the package says which it is', () => {
  const installed = join(project, 'node_modules', 'verlix');
  assert.equal(readFileSync(join(installed, 'LICENSE'), 'utf8'), readFileSync(join(web, '..', 'LICENSE'), 'utf8'));
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.match(readFileSync(join(installed, 'LICENSE'), 'utf8'), new RegExp(`^${manifest.license} License\\n`));
  // What the README shows is in the package: no picture or page it lacks.
  const readme = readFileSync(join(installed, 'README.md'), 'utf8');
  for (const [, target] of readme.matchAll(/\]\(([^)#]+)\)/g)) {
    if (/^https?:/.test(target)) continue;
    assert.ok(existsSync(join(installed, target)), `the README points to ${target}, which is not in the package`);
  }
});

test('JavaScript', () => {
  assert.equal(execFileSync(process.execPath, ['use.mjs'], { cwd: project, encoding: 'utf8' }), 'javascript: ok\n');
});

test('TypeScript, with the shipped typings', () => {
  const compiled = spawnSync(tsc, ['-p', '.'], { cwd: project, encoding: 'utf8' });
  assert.equal(compiled.status, 0, compiled.stdout + compiled.stderr);
  assert.equal(execFileSync(process.execPath, ['out/use.js'], { cwd: project, encoding: 'utf8' }),
    'typescript: ok\n');
});

// npm's own notice of a newer npm, which it may print on any run, is no
// part of what the package writes.
const env = { ...process.env, npm_config_update_notifier: 'false' };

// Runs a command line in the fresh project through the shell, as typed.
function shell(line, input) {
  return spawnSync('bash', ['-c', line], { cwd: project, input, env, maxBuffer: 256 << 20 });
}

// Bytes of every value, Ctrl-Z aside (the first would end the text), with
// CR, LF and the letters of the endings often, several megabytes.
function byteSoup(seed, n) {
  const next = random(seed);
  const often = Buffer.from('ndkltsghrcfmpwNDKLTSGHRCFMPW \r\n\r\n');
  const soup = Buffer.alloc(n);
  for (let i = 0; i < n; i++) {
    let c = next() < 0.5 ? often[Math.floor(next() * often.length)] : Math.floor(next() * 256);
    if (c === 26) c = 27;
    soup[i] = c;
  }
  return soup;
}

const samples = [
  ['the sample', () => readFileSync(join(web, '..', 'samples', 'sample.txt'))],
  ['byte soup', () => byteSoup(1, 5 << 20)],
  ['byte soup with a Ctrl-Z in it', () => {
    const soup = byteSoup(2, 3 << 20);
    soup[(2 << 20) + 5] = 26;
    return soup;
  }],
  ['an empty text', () => Buffer.alloc(0)],
];

for (const [name, make] of samples) {
  test(`npx verlix < in.txt > out.txt, ${name}: the program's bytes`, () => {
    const text = make();
    writeFileSync(join(project, 'in.txt'), text);
    const native = spawnSync(program, [], { input: text, maxBuffer: 256 << 20 });
    assert.equal(native.status, 0);
    const run = shell('npx verlix < in.txt > out.txt');
    assert.equal(run.status, 0, run.stderr.toString());
    assert.ok(readFileSync(join(project, 'out.txt')).equals(native.stdout), 'standard output');
    assert.ok(run.stderr.equals(native.stderr), `standard error: ${JSON.stringify(run.stderr.toString())}`);
    // Through pipes, with arguments, which the program ignores.
    const piped = shell('cat in.txt | npx verlix some arguments | cat');
    assert.equal(piped.status, 0);
    assert.ok(piped.stdout.equals(native.stdout), 'through pipes');
  });
}

test('errors: status 1 and one line that says which stream failed', () => {
  const cases = [
    ['a directory as standard input', '< .', 'verlix: cannot read standard input: '],
    ['a full disk as standard output', '< in.txt > /dev/full', 'verlix: cannot write standard output: '],
  ];
  // (A closed standard output is not among them: Node puts /dev/null in the
  // place of a closed standard stream before any script runs.)
  writeFileSync(join(project, 'in.txt'), 'hand\n');
  for (const [what, redirections, start] of cases) {
    const native = shell(`${program} ${redirections}`);
    const run = shell(`npx verlix ${redirections}`);
    assert.equal(native.status, 1, what);
    assert.equal(run.status, 1, what);
    const last = (r) => r.stderr.toString('latin1').split('\r\n').at(-2);
    assert.ok(last(run).startsWith(start) && last(run).length > start.length, `${what}: ${last(run)}`);
    assert.ok(run.stderr.toString('latin1').endsWith('\r\n'), what);
    // Both start the same way; the reason is in each one's own words.
    assert.ok(last(native).startsWith(start), `${what}, native: ${last(native)}`);
  }
});

// npx draws a spinner on a terminal while it starts the command: a braille
// character, then the cursor back to the line's start and the line wiped.
const withoutSpinner = (shown) => shown.replace(/\u00e2[\u00a0-\u00a3][\u0080-\u00bf]\u001b\[1G\u001b\[0K/g, '');

for (const how of ['ctrl-z', 'ctrl-c']) {
  test(`typed at a terminal, ${how}: as the program, and the terminal put back`, () => {
    const typed = (...command) => {
      const run = spawnSync('python3', [join(here, 'keyboard.py'), how, ...command],
        { cwd: project, env, encoding: 'utf8', timeout: 60000 });
      assert.equal(run.status, 0, `${command.join(' ')}: ${run.stdout}${run.stderr}`);
      return JSON.parse(run.stdout);
    };
    const native = typed(program);
    const run = typed('npx', 'verlix');
    assert.equal(run.restored, true, 'the terminal as it was');
    assert.equal(native.restored, true, 'the terminal as it was, native');
    assert.equal(run.status, native.status);
    assert.equal(withoutSpinner(run.shown), native.shown);
  });
}
