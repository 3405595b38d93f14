// The package as its users receive it: the packed tarball installed into
// fresh projects, one of each module kind (CommonJS, as `npm init` makes
// it, and ES modules), each with TypeScript's settings as `tsc --init`
// makes them; used there from JavaScript and from TypeScript with the
// shipped typings, and its command run as `npx verlix < in.txt > out.txt`
// against the native program's bytes, banner and status.
//
// VERLIX_TARBALL names the tarball (npm pack's); VERLIX_PROGRAM the native
// program (default: build/verlix beside web/); VERLIX_OLDEST_NODE, where
// set, the oldest Node that the package's engines allow, which runs the
// users' programs too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { random } from '../test/helpers.js';
import * as model from '../test/model.js';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, '..');
const tarball = process.env.VERLIX_TARBALL;
const nativeProgram = process.env.VERLIX_PROGRAM || join(web, '..', 'build', 'verlix');
const tsc = join(web, 'node_modules', '.bin', 'tsc');

// A user's program, the same in each module kind and language: the
// translations of a text under each set of rules and in pieces, and what
// the option check says of options that are not plain data.
const usersProgram = `
const text = 'Pull the rolling rock around\\r\\nthe BAND played on, naïve hand\\x1a and the rest\\n';
const pieces = new Translator({ dos: true });
const refusals = [Object.create({ dos: 'no' }), Object.defineProperty({}, 'crlf', { value: 1 })].map((options) => {
  try {
    translate(text, options);
    return 'accepted';
  } catch (error) {
    return error instanceof TypeError ? error.message : String(error);
  }
});
console.log(JSON.stringify({
  text,
  library: translate(text),
  crlf: translate(text, { crlf: true }),
  dos: translate(text, { dos: true }),
  pieces: pieces.push(text.slice(0, 20)) + pieces.push(text.slice(20)),
  implementation: implementation(),
  version,
  refusals,
}));
`;
// The README's form for each kind of project, from its table (a row per
// kind, a cell per language, the code in backquotes), with the names the
// user's program uses in place of the README's one, so that a form the
// table gives wrongly fails here.
const readme = readFileSync(join(web, 'README.md'), 'utf8');
function readmeForm(row, column) {
  const line = readme.split('\n').find((l) => l.startsWith(`| ${row}`));
  assert.ok(line, `the README's table has a row for ${row}`);
  const code = line.split('|')[column === 'JavaScript' ? 2 : 3].match(/`[^`]+`/g);
  assert.ok(code, `the README gives ${column} for ${row}`);
  return code.map((span) => span.slice(1, -1)).join('\n')
    .replace('{ translate }', '{ translate, Translator, implementation, version }');
}
const typedToo = "\nimport type { Text } from 'verlix';\nconst typed: Text = 'x';";
const importLine = {
  commonjs: {
    'from-javascript.js': readmeForm('CommonJS', 'JavaScript'),
    'from-typescript.ts': readmeForm('CommonJS', 'TypeScript') + typedToo,
  },
  module: {
    'from-javascript.js': readmeForm('ES modules', 'JavaScript'),
    'from-typescript.ts': readmeForm('ES modules', 'TypeScript') + typedToo,
  },
};
const withNoSettings = readmeForm('TypeScript compiled without a tsconfig', 'TypeScript') + typedToo;

// A fresh project of a module kind, as a user starts one, with the
// tarball installed and the user's program in each language.
function freshProject(kind) {
  const dir = mkdtempSync(join(tmpdir(), `verlix-fresh-${kind}-`));
  const run = (command, ...args) => execFileSync(command, args, { cwd: dir, stdio: 'pipe' });
  run('npm', 'init', '-y');
  if (kind === 'module') run('npm', 'pkg', 'set', 'type=module');
  assert.equal(JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')).type, kind);
  run(tsc, '--init');
  for (const [file, line] of Object.entries(importLine[kind])) writeFileSync(join(dir, file), line + usersProgram);
  run('npm', 'install', '--no-audit', '--no-fund', '--offline', resolve(tarball));
  return dir;
}

const projects = {};
let project; // the ES module one, where the command is tried

before(() => {
  assert.ok(tarball && existsSync(tarball), `VERLIX_TARBALL must name the packed package (${tarball})`);
  assert.ok(existsSync(nativeProgram), `the native program is needed at ${nativeProgram} (VERLIX_PROGRAM)`);
  projects.commonjs = freshProject('commonjs');
  projects.module = freshProject('module');
  project = projects.module;
  cpSync(join(here, 'project'), project, { recursive: true });
});

after(() => {
  for (const dir of Object.values(projects)) rmSync(dir, { recursive: true, force: true });
});

// What the user's program printed, against the model's bytes.
function checkTranslations(printed, what, dir) {
  const got = JSON.parse(printed);
  const manifest = JSON.parse(readFileSync(join(dir, 'node_modules', 'verlix', 'package.json'), 'utf8'));
  assert.equal(got.version, manifest.version, what);
  const modelOf = (options) => Buffer.from(model.translate(Buffer.from(got.text), options)).toString();
  assert.equal(got.library, modelOf({}), what);
  assert.equal(got.crlf, modelOf({ crlf: true }), what);
  assert.equal(got.dos, modelOf({ dos: true }), what);
  assert.equal(got.pieces, got.dos, what);
  assert.match(got.implementation, /^(simd128|reference)$/, what);
  assert.deepEqual(got.refusals, ['verlix: option dos must be true or false', 'verlix: option crlf must be true or false'],
    what);
}

// Each Node at hand: this one; this one as Node before 20.19 (and 22
// before 22.12) is, where require cannot load an ES module at all; and
// the oldest Node that the package's engines allow, where
// VERLIX_OLDEST_NODE names it (CI does).
const nodes = [['Node', process.execPath, []]];
if (process.allowedNodeEnvironmentFlags.has('--experimental-require-module'))
  nodes.push(['Node without require of ES modules', process.execPath, ['--no-experimental-require-module']]);
if (process.env.VERLIX_OLDEST_NODE) nodes.push(['the oldest Node', process.env.VERLIX_OLDEST_NODE, []]);

test('the oldest Node is the one the engines allow', { skip: !process.env.VERLIX_OLDEST_NODE }, () => {
  const oldest = execFileSync(process.env.VERLIX_OLDEST_NODE, ['-p', 'process.versions.node'], { encoding: 'utf8' });
  const engines = JSON.parse(readFileSync(join(web, 'package.json'), 'utf8')).engines.node;
  assert.equal(oldest.split('.')[0], engines.match(/^>=(\d+)$/)[1]);
});

for (const kind of ['commonjs', 'module']) {
  test(`a fresh ${kind} project: JavaScript, and TypeScript with tsc --init's settings`, () => {
    const dir = projects[kind];
    const compile = (...args) => {
      const compiled = spawnSync(tsc, args, { cwd: dir, encoding: 'utf8' });
      assert.equal(compiled.status, 0, `tsc ${args.join(' ')}: ${compiled.stdout}${compiled.stderr}`);
    };
    compile('-p', '.');
    const files = ['from-javascript.js', 'from-typescript.js'];
    if (kind === 'commonjs') {
      // The ES import, which the README says these settings refuse.
      writeFileSync(join(dir, 'es-import.ts'), importLine.module['from-typescript.ts'] + usersProgram);
      const refused = spawnSync(tsc, ['--noEmit', '-p', '.'], { cwd: dir, encoding: 'utf8' });
      assert.match(refused.stdout, /es-import\.ts.*error TS1295/, 'the ES import in a CommonJS project');
      rmSync(join(dir, 'es-import.ts'));
      // And with no settings at all, as `tsc file.ts` compiles: an import
      // statement, which becomes a require.
      writeFileSync(join(dir, 'with-no-settings.ts'), withNoSettings + usersProgram);
      compile('with-no-settings.ts');
      files.push('with-no-settings.js');
    }
    for (const file of files) {
      for (const [node, command, flags] of nodes) {
        const run = spawnSync(command, [...flags, file], { cwd: dir, encoding: 'utf8' });
        assert.equal(run.status, 0, `${kind}, ${file}, ${node}: ${run.stderr}`);
        checkTranslations(run.stdout, `${kind}, ${file}, ${node}`, dir);
      }
    }
  });
}

// What a user needs, and no more: no tests, no notes for the package's
// developers.
test('the tarball holds what a user needs, with the README for users', () => {
  const installed = join(project, 'node_modules', 'verlix');
  assert.deepEqual(readdirSync(installed).sort(),
    ['LICENSE', 'README.md', 'bin', 'dist', 'lib', 'package.json', 'verlix.d.ts', 'verlix.js']);
  assert.deepEqual(readdirSync(join(installed, 'bin')), ['verlix.js']);
  const readme = readFileSync(join(installed, 'README.md'), 'utf8');
  assert.equal(readme, readFileSync(join(web, 'README.md'), 'utf8'));
  for (const form of ["import verlix = require('verlix');", "const { translate } = require('verlix');",
    "import { translate } from 'verlix';"])
    assert.ok(readme.includes(form), `the README shows ${form}`);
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
  assert.equal(execFileSync(process.execPath, ['use.js'], { cwd: project, encoding: 'utf8' }), 'typescript: ok\n');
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
    const native = spawnSync(nativeProgram, [], { input: text, maxBuffer: 256 << 20 });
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
    const native = shell(`${nativeProgram} ${redirections}`);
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

// Input that is also the output: refused as the program refuses it, with
// its line and status, the file left as it was; emptied first by `>`, or
// read to its end already, a run as any other. A file size limit bounds
// each run, so that a command that reads what it writes fails at once
// instead of filling the disk.
test('npx verlix < f >> f: refused, the file unchanged; < f > f runs', () => {
  const text = Buffer.from('the band played on\n');
  for (const command of [nativeProgram, 'npx verlix']) {
    for (const redirections of ['< f.txt >> f.txt', '< f.txt 1<> f.txt']) {
      writeFileSync(join(project, 'f.txt'), text);
      const run = shell(`ulimit -f 1024; ${command} ${redirections}`);
      assert.equal(run.status, 1, `${command} ${redirections}`);
      assert.equal(run.stderr.toString('latin1').split('\r\n').at(-2),
        'verlix: cannot read standard input: input file is output file', `${command} ${redirections}`);
      assert.ok(readFileSync(join(project, 'f.txt')).equals(text), `${command} ${redirections}: the file`);
    }
    writeFileSync(join(project, 'f.txt'), text);
    const emptied = shell(`ulimit -f 1024; ${command} < f.txt > f.txt`);
    assert.equal(emptied.status, 0, `${command} < f.txt > f.txt`);
    assert.equal(readFileSync(join(project, 'f.txt')).length, 0);
    // Read to its end already, the input has nothing to read: a run as any
    // other, and the file as it was.
    writeFileSync(join(project, 'f.txt'), text);
    const readAlready = shell(`ulimit -f 1024; (cat > /dev/null; ${command}) < f.txt >> f.txt`);
    assert.equal(readAlready.status, 0, `${command}, the input read to its end first`);
    assert.ok(readFileSync(join(project, 'f.txt')).equals(text), `${command}, the input read first: the file`);
  }
});

// A reader that goes away early: the program dies of SIGPIPE at its next
// write, silently, and the shell shows 141 for it.
test('npx verlix < big | head -c 100: silent, and the status of a death by SIGPIPE', () => {
  writeFileSync(join(project, 'big.txt'), byteSoup(3, 8 << 20));
  const through = (command) => {
    const run = shell(`${command} < big.txt 2> err.txt | head -c 100 > head.txt; exit \${PIPESTATUS[0]}`);
    return { status: run.status, err: readFileSync(join(project, 'err.txt')), head: readFileSync(join(project, 'head.txt')) };
  };
  const native = through(nativeProgram);
  const run = through('npx verlix');
  assert.equal(native.status, 128 + 13);
  assert.equal(run.status, native.status);
  assert.ok(run.err.equals(native.err), `standard error: ${JSON.stringify(run.err.toString('latin1'))}`);
  assert.ok(run.head.equals(native.head) && run.head.length === 100);
});

// A failure that shows only when standard output is closed (a network file
// system's late write error), made by the native tests' preloaded shim: a
// write error like any other, after the whole translation has gone out.
test('a failure shown only when standard output is closed: status 1 and the message', () => {
  const shim = join(project, 'fault_shim.so');
  execFileSync('cc', ['-shared', '-fPIC', '-o', shim, join(web, '..', 'tests', 'fault_shim.c'), '-ldl', '-lpthread']);
  // After whatever is preloaded already (a sanitizer's runtime must come first).
  const preload = [process.env.LD_PRELOAD, shim].filter(Boolean).join(' ');
  const faulty = { ...env, LD_PRELOAD: preload, VERLIX_FAULTS: 'closefail' };
  writeFileSync(join(project, 'in.txt'), readFileSync(join(web, '..', 'samples', 'sample.txt')));
  const runs = [nativeProgram, 'npx verlix'].map((command) => {
    const run = spawnSync('bash', ['-c', `${command} < in.txt > out.txt`], { cwd: project, env: faulty });
    return { status: run.status, err: run.stderr.toString('latin1'), out: readFileSync(join(project, 'out.txt')) };
  });
  const [native, run] = runs;
  assert.equal(native.status, 1);
  assert.ok(native.err.endsWith('verlix: cannot write standard output: Input/output error\r\n'), native.err);
  assert.equal(run.status, 1);
  assert.match(run.err.split('\r\n').at(-2), /^verlix: cannot write standard output: \S/);
  assert.ok(run.err.endsWith('\r\n'));
  assert.ok(run.out.length > 0 && run.out.equals(native.out), 'the whole translation');
});

// npx draws a spinner on a terminal while it starts the command: a braille
// character, then the cursor back to the line's start and the line wiped.
const withoutSpinner = (shown) => shown.replace(/\u00e2[\u00a0-\u00a3][\u0080-\u00bf]\u001b\[1G\u001b\[0K/g, '');

for (const how of ['ctrl-z', 'ctrl-c', 'broken-pipe']) {
  test(`typed at a terminal, ${how}: as the program, and the terminal put back`, () => {
    const typed = (...command) => {
      const run = spawnSync('python3', [join(here, 'keyboard.py'), how, ...command],
        { cwd: project, env, encoding: 'utf8', timeout: 60000 });
      assert.equal(run.status, 0, `${command.join(' ')}: ${run.stdout}${run.stderr}`);
      return JSON.parse(run.stdout);
    };
    const native = typed(nativeProgram);
    assert.equal(native.restored, true, 'the terminal as it was, native');
    // Through npx, and as the command a global install puts on the PATH:
    // with no npx around it, whose Node puts the terminal back as it ends.
    for (const command of [['npx', 'verlix'], [join('node_modules', '.bin', 'verlix')]]) {
      const run = typed(...command);
      assert.equal(run.restored, true, `the terminal as it was, ${command.join(' ')}`);
      assert.equal(run.status, native.status, command.join(' '));
      assert.equal(withoutSpinner(run.shown), native.shown, command.join(' '));
    }
  });
}
