// One turn of the WebAssembly figures, the same in Node and in a browser:
// for each build and path, the kernel as the native benchmark runs it
// (pieces of 64 KiB, CR LF on, the text copied into the module's memory and
// the output left there), and translate() on the whole text, copies out of
// the module included. Speeds in bytes per second.
import { Translation, loadEngine, simd128Supported } from '../lib/engine.js';

const piece = 64 * 1024;

export async function wasmVariants() {
  const variants = [];
  for (const build of simd128Supported() ? ['simd128', 'plain'] : ['plain']) {
    const engine = await loadEngine(build);
    engine.paths.forEach((name, index) => variants.push({ label: `wasm ${build} build, ${name}`, engine, index }));
  }
  return variants;
}

function kernelSpeed({ engine, index }, text) {
  const m = engine.module;
  const heap = m.HEAPU8;
  heap[engine.state] = 0;
  heap[engine.state + 1] = 0;
  const start = performance.now();
  let done = 0;
  for (; done + piece <= text.length; done += piece) {
    heap.set(text.subarray(done, done + piece), engine.input);
    m._verlix_js_translate(piece, true, false, index); // CR LF out, as the native benchmark
  }
  return done / ((performance.now() - start) / 1000);
}

function apiSpeed({ engine, index }, text) {
  const start = performance.now();
  new Translation(engine, { crlf: true }, index).push(text);
  return text.length / ((performance.now() - start) / 1000);
}

// Runs every variant once; returns [label, bytes per second] pairs.
export function wasmTurn(variants, text) {
  const figures = [];
  for (const v of variants) {
    figures.push([`${v.label}: kernel`, kernelSpeed(v, text)]);
    figures.push([`${v.label}: translate()`, apiSpeed(v, text)]);
  }
  return figures;
}
