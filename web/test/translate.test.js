// The package as its users call it, from each of its two modules:
// translate on strings and bytes, with each set of rules, against tables
// of known results and against the model.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { simd128Supported } from '../lib/engine.js';
import * as model from './model.js';
import { packageModules, sameBytes } from './helpers.js';

const bytes = (s) => Buffer.from(s, 'latin1');

// The library's rules: newlines kept, CR and Ctrl-Z ordinary boundaries.
const examples = [
  ['hand\n', 'handee\n'],
  ['AND\n', 'ANDEE\n'],
  ['And\n', 'Andee\n'],
  ['haND \n', 'haNDEE \n'],
  ['aNd\n', 'aNd\n'],
  ['Nd \n', 'Nd \n'],
  ['nd\n', 'ndee\n'],
  ['d\n', 'd\n'],
  ['x nd\n', 'x ndee\n'],
  ['hand, ok\n', 'handee, ok\n'],
  ['band-aid\n', 'bandee-aid\n'],
  ['nd1\n', 'ndee1\n'],
  ['and\tor\n', 'andee\tol\n'],
  ['nd\xe9\n', 'ndee\xe9\n'],
  ['worlds\n', 'wolrds\n'],
  ['band', 'band'],
  ['band ', 'bandee '],
  ['', ''],
  ['nd\x00', 'ndee\x00'],
  ['n\nd\n', 'n\nd\n'],
  ['world\n', 'wolrdee\n'],
  ['Carl\n', 'Calree\n'],
  ['CARL\n', 'CALREE\n'],
  ['roll\n', 'lorree\n'],
  ['hello world\n', 'herro wolrdee\n'],
  ['Really\n', 'Learry\n'],
  ['eleven lll\n', 'ereven rrree\n'],
  ['rl lr RL LR Rl\n', 'lree rl LREE RL Lr\n'],
  ['Pull the rolling rock around\n', 'Purree the lorring lockee aloundee\n'],
  ['hand\r\n', 'handee\r\n'],
  ['abc\x1adef', 'abc\x1adef'],
];

for (const [module, { translate, Translator, TranslateStream, implementation, version }] of packageModules) {
  test(`${module}: known results under the library rules`, () => {
    for (const [input, expected] of examples) {
      sameBytes(translate(bytes(input)), bytes(expected), JSON.stringify(input));
      sameBytes(model.translate(bytes(input)), bytes(expected), `model: ${JSON.stringify(input)}`);
    }
  });

  // With crlf every newline is written as CR LF, a CR already there included.
  const crlfExamples = [
    ['hand\n', 'handee\r\n'],
    ['hand\r\n', 'handee\r\r\n'],
    ['\n\n', '\r\n\r\n'],
    ['nd\n', 'ndee\r\n'],
    ['abc\x1adef\n', 'abc\x1adef\r\n'],
  ];

  test(`${module}: known results with crlf`, () => {
    for (const [input, expected] of crlfExamples) {
      sameBytes(translate(bytes(input), { crlf: true }), bytes(expected), JSON.stringify(input));
      sameBytes(model.translate(bytes(input), { crlf: true }), bytes(expected), `model: ${JSON.stringify(input)}`);
    }
  });

  // The program's own rules: CR removed, Ctrl-Z ends the text, CR LF out.
  const dosExamples = [
    ['hand\r\n', 'handee\r\n'],
    ['hand\n', 'handee\r\n'],
    ['ha\rnd\r\n', 'handee\r\n'],
    ['one\rtwo\r', 'onetwo'],
    ['abc\x1adef\n', 'abc'],
    ['band \x1a more\n', 'bandee '],
    ['\x1ahand\n', ''],
    ['', ''],
  ];

  test(`${module}: known results under the program rules (dos)`, () => {
    for (const [input, expected] of dosExamples) {
      sameBytes(translate(bytes(input), { dos: true }), bytes(expected), JSON.stringify(input));
      sameBytes(model.translate(bytes(input), { dos: true }), bytes(expected), `model: ${JSON.stringify(input)}`);
    }
  });

  test(`${module}: a string gives a string, bytes give bytes`, () => {
    assert.equal(translate('hello world\n'), 'herro wolrdee\n');
    assert.equal(translate('hand\n', { crlf: true }), 'handee\r\n');
    const out = translate(new TextEncoder().encode('hand '));
    assert.ok(out instanceof Uint8Array);
    assert.equal(new TextDecoder().decode(out), 'handee ');
    // Other views and buffers are taken as bytes.
    assert.ok(translate(new ArrayBuffer(3)) instanceof Uint8Array);
    sameBytes(translate(new DataView(new Uint8Array(bytes('nd ')).buffer)), bytes('ndee '), 'DataView');
  });

  test(`${module}: every ending in both cases, and no other pair, takes a suffix`, () => {
    const lower = ['nd', 'nk', 'nt', 'll', 'st', 'th', 'gh', 'rl', 'rt', 'ht', 'ck', 'sh', 'ff', 'mp',
      'lf', 'ld', 'rk', 'wn'];
    const endings = new Set([...lower, ...lower.map((e) => e.toUpperCase())]);
    const letters = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
    let matched = 0;
    for (const a of letters) {
      for (const b of letters) {
        const input = `x${a}${b}.`;
        const got = translate(input);
        const suffixed = got.length === input.length + 2;
        assert.equal(suffixed, endings.has(a + b), a + b);
        sameBytes(bytes(got), model.translate(bytes(input)), input);
        matched += suffixed;
      }
    }
    assert.equal(matched, 36);
  });

  test(`${module}: the densest text fills the stated bound exactly`, () => {
    const input = bytes('nd '.repeat(333));
    const out = translate(input);
    assert.equal(out.length, 999 + 666);
    sameBytes(out, model.translate(input), 'nd nd ...');
  });

  test(`${module}: implementation names the path in use`, () => {
    assert.equal(implementation(), simd128Supported() ? 'simd128' : 'reference');
  });

  test(`${module}: the densest text fills the stated bound exactly`, () => {
    // With CR LF out, asked for or under the program's rules, a newline
    // gives two bytes.
    for (const options of [{ crlf: true }, { dos: true }])
      assert.equal(translate(bytes('\n'.repeat(1000)), options).length, 2000, JSON.stringify(options));
  });

  // The refusal names what is taken, and each kind it names is taken.
  test(`${module}: other values are refused, naming what is taken`, () => {
    for (const value of [42, null, {}, [104, 10], new SharedArrayBuffer(2), Symbol('hand')]) {
      assert.throws(() => translate(value), (e) => e instanceof TypeError && e.message ===
        'verlix: text must be a string, an ArrayBuffer, or a view of one (any typed array, such as a ' +
        `Uint8Array or a Buffer, or a DataView), got ${value === null ? 'null' : typeof value}`, String(value));
    }
    const text = bytes('hand and bands\n\n'); // 16 bytes: whole elements of every view
    const expected = bytes('handee andee bands\n\n');
    const buffer = () => new Uint8Array(text).buffer;
    const shared = new Uint8Array(new SharedArrayBuffer(16));
    shared.set(text);
    const taken = [['a string', text.toString('latin1')], ['an ArrayBuffer', buffer()],
      ['a Uint8Array', new Uint8Array(buffer())], ['a Buffer', Buffer.from(text)], ['a DataView', new DataView(buffer())],
      ['an Int16Array', new Int16Array(buffer())], ['a Float64Array', new Float64Array(buffer())],
      ['a BigUint64Array', new BigUint64Array(buffer())], ['a view of a SharedArrayBuffer', shared]];
    for (const [what, value] of taken) {
      const out = translate(value);
      sameBytes(typeof out === 'string' ? bytes(out) : out, expected, what);
    }
  });

  // The output's room is reserved at its most: past the largest text one
  // call takes, the refusal says how much that is and where more goes.
  test(`${module}: past the largest input, a RangeError naming Translator and TranslateStream`, () => {
    const largest = 1 << 30;
    const refused = (e) => e instanceof RangeError && e.message.includes(`at most ${largest} bytes (1 GiB)`) &&
      /Translator.*TranslateStream/.test(e.message);
    for (const n of [largest + 1, Math.floor(2.1 * 2 ** 30)]) {
      const text = new Uint8Array(n); // zero pages, never touched
      assert.throws(() => translate(text), refused, `${n} bytes`);
      assert.throws(() => translate(text, { dos: true }), refused, `${n} bytes, dos`);
      assert.throws(() => new Translator().push(text), refused, `${n} bytes pushed`);
    }
    // The largest itself is taken: a Ctrl-Z first ends it there, so that
    // neither the rest of the text nor the room for its output is touched.
    const atTheBound = new Uint8Array(largest);
    atTheBound[0] = 0x1a;
    assert.equal(translate(atTheBound, { dos: true }).length, 0);
    assert.equal(new Translator({ dos: true }).push(atTheBound).length, 0);
  });

  test(`${module}: the version is the package's`, () => {
    const manifest = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
    assert.match(version, /^\d+\.\d+\.\d+$/);
    assert.equal(version, manifest.version);
  });

  // Options of the wrong kind would give the text under other rules than
  // those asked for: each is refused with a TypeError that says what is
  // wrong, as a text of the wrong kind is.
  test(`${module}: options of the wrong kind are refused, clearly`, async () => {
    const notAnObject = /^verlix: options must be an object/;
    const cases = [
      [() => translate('hand\n', 'crlf'), notAnObject],
      [() => translate('hand\n', 1), notAnObject],
      [() => translate('hand\n', true), notAnObject],
      [() => translate('x', null), notAnObject],
      [() => translate('x', ['crlf']), notAnObject],
      [() => new Translator(null), notAnObject],
      [() => new Translator('dos'), notAnObject],
      [() => new TranslateStream(null), notAnObject],
      [() => translate('x', { crlf: 1 }), /^verlix: option crlf must be true or false$/],
      [() => translate('x', { dos: 'yes' }), /^verlix: option dos must be true or false$/],
      [() => new Translator({ dos: null }), /^verlix: option dos must be true or false$/],
      [() => translate('x', { crfl: true }), /^verlix: there is no option crfl/],
      [() => translate(42), /^verlix: text must be a string, an ArrayBuffer, or a view of one/],
    ];
    for (const [call, message] of cases)
      assert.throws(call, (e) => e instanceof TypeError && message.test(e.message), call.toString());
    // What is not wrong still goes through.
    assert.equal(translate('hand\n', undefined), 'handee\n');
    assert.equal(translate('hand\n', {}), 'handee\n');
    assert.equal(translate('hand\n', { crlf: undefined, dos: false }), 'handee\n');
    assert.equal(new Translator(undefined).push('hand\n'), 'handee\n');
  });

  // An option is read as options.dos reads it: inherited or own, enumerable
  // or not, once; and the value checked is the value used. Names that are
  // not options count only among the object's own enumerable names.
  test(`${module}: options are read once, checked, and used as checked`, () => {
    const hidden = (name, value) => Object.defineProperty({}, name, { value });
    const mustBe = (name) => new RegExp(`^verlix: option ${name} must be true or false$`);
    for (const [options, message] of [
      [Object.create({ dos: 'no' }), mustBe('dos')],
      [hidden('crlf', 1), mustBe('crlf')],
      [Object.create(hidden('dos', 0)), mustBe('dos')],
      [{ get crlf() { return 'yes'; } }, mustBe('crlf')],
    ]) {
      const what = JSON.stringify(Object.getOwnPropertyDescriptors(options));
      assert.throws(() => translate('a\rb\n', options), (e) => e instanceof TypeError && message.test(e.message), what);
      assert.throws(() => new Translator(options), (e) => e instanceof TypeError && message.test(e.message), what);
      assert.throws(() => new TranslateStream(options), (e) => e instanceof TypeError && message.test(e.message), what);
    }
    for (const [options, expected] of [
      [Object.create({ dos: true }), 'ab\r\n'],
      [hidden('crlf', true), 'a\rb\r\n'],
      [Object.create({ crlf: undefined }), 'a\rb\n'],
      [hidden('crfl', true), 'a\rb\n'], // not an own enumerable name: not looked at
      [Object.create({ crfl: true }), 'a\rb\n'],
    ]) {
      assert.equal(translate('a\rb\n', options), expected);
      assert.equal(new Translator(options).push('a\rb\n'), expected);
    }
    // A getter is called once, and what it gave first is what counts.
    let reads = 0;
    const changing = { get dos() { reads++; return reads === 1; } };
    assert.equal(translate('a\rb\n', changing), 'ab\r\n');
    assert.equal(reads, 1);
  });
}

test('an engine without SIMD gets the plain build, in each module', () => {
  // A fresh Node whose WebAssembly accepts no SIMD module, as an older
  // engine would: each module must still load, and translate the same.
  const load = {
    'the browser module': `await import(${JSON.stringify(new URL('../verlix.js', import.meta.url).href)})`,
    'Node\'s module': `(await import('node:module')).createRequire(import.meta.url)(
      ${JSON.stringify(new URL('../dist/verlix.cjs', import.meta.url).pathname)})`,
  };
  for (const [module] of packageModules) {
    const script = `WebAssembly.validate = () => false;
      const v = ${load[module]};
      process.stdout.write(JSON.stringify([v.implementation(), v.translate('Pull the rolling rock around\\n')]));`;
    const out = execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' });
    assert.deepEqual(JSON.parse(out), ['reference', 'Purree the lorring lockee aloundee\n'], module);
  }
});
