// What the tests share: byte comparisons that say where two texts part,
// seeded random text, and every build and path this engine can run.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { loadEngine, simd128Supported } from '../lib/engine.js';

// The package's two modules, with one interface: the browser's, which
// loads its WebAssembly asynchronously, and Node's, which require() and
// import both give, with the WebAssembly compiled as it loads.
export const packageModules = [
  ['the browser module', await import('../verlix.js')],
  ['Node\'s module', createRequire(import.meta.url)('../dist/verlix.cjs')],
];

export function sameBytes(got, expected, what = '') {
  if (Buffer.from(got.buffer, got.byteOffset, got.byteLength)
      .equals(Buffer.from(expected.buffer, expected.byteOffset, expected.byteLength))) return;
  let i = 0;
  while (i < got.length && i < expected.length && got[i] === expected[i]) i++;
  const near = (a) => JSON.stringify(Buffer.from(a.subarray(Math.max(0, i - 8), i + 8)).toString('latin1'));
  assert.fail(`${what}: ${got.length} bytes against ${expected.length}, first difference at ${i}: ` +
              `${near(got)} against ${near(expected)}`);
}

// A small fast generator, so that a failure can be run again from its seed.
// (xorshift32; the seed is spread over all bits and the first outputs are
// dropped, since small seeds start with small numbers.)
export function random(seed) {
  let s = Math.imul(seed, 0x9e3779b1) >>> 0 || 1;
  const next = () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
  for (let i = 0; i < 8; i++) next();
  return next;
}

// Text that is mostly the bytes the rules care about: the letters of the
// endings in both cases, l and r, boundaries of every kind, CR and Ctrl-Z.
const alphabet = Buffer.from('ndkltsghrcfmpwNDKLTSGHRCFMPWae \n\n\r\x1a\x00\xe9.,-', 'latin1');
export function randomText(next, n) {
  const text = new Uint8Array(n);
  for (let i = 0; i < n; i++)
    text[i] = next() < 0.95 ? alphabet[Math.floor(next() * alphabet.length)] : Math.floor(next() * 256);
  return text;
}

// English-like text, a line at a time, many megabytes quickly.
export function prose(n) {
  const line = Buffer.from('Pull the rolling rock around the world, and the BAND played on; ' +
                           'hello, Carl: think of it all the night, the stuff of the past.\n');
  const text = new Uint8Array(n);
  for (let at = 0; at < n; at += line.length) text.set(line.subarray(0, Math.min(line.length, n - at)), at);
  return text;
}

// Every build this engine runs, each with every path it has.
export async function everyPath() {
  const builds = simd128Supported() ? ['simd128', 'plain'] : ['plain'];
  const all = [];
  for (const build of builds) {
    const engine = await loadEngine(build);
    engine.paths.forEach((name, index) => all.push({ name: `${build} build, ${name}`, engine, index }));
  }
  return all;
}
