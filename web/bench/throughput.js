// Throughput in Node of every WebAssembly build and path, against the
// native kernels, taking turns so that the shared machine's load falls on
// all alike. Usage:
//   node bench/throughput.js TEXT [NATIVE_KERNEL_BENCH]
// TEXT is any file (64 MiB of prose, say); NATIVE_KERNEL_BENCH the native
// build's bench/kernel_bench, run on the same text. RUNS=7 takes more turns.
// Two figures for each WebAssembly path: the kernel as the native benchmark
// runs it (pieces of 64 KiB, CR LF on, the text copied into the module's
// memory and the output left there), and translate() on the whole text,
// copies out of the module included.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { Translation, loadEngine, simd128Supported } from '../lib/engine.js';

const [textFile, nativeBench] = process.argv.slice(2);
if (!textFile) {
  console.error('usage: node bench/throughput.js TEXT [NATIVE_KERNEL_BENCH]');
  process.exit(2);
}
const text = new Uint8Array(readFileSync(textFile));
const runs = Number(process.env.RUNS || 5);
const piece = 64 * 1024;

const variants = [];
for (const build of simd128Supported() ? ['simd128', 'plain'] : ['plain']) {
  const engine = await loadEngine(build);
  engine.paths.forEach((name, index) => variants.push({ label: `wasm ${build} build, ${name}`, engine, index }));
}

function kernelSeconds({ engine, index }) {
  const m = engine.module;
  const heap = m.HEAPU8;
  heap[engine.state] = 0;
  heap[engine.state + 1] = 0;
  const start = process.hrtime.bigint();
  for (let at = 0; at + piece <= text.length; at += piece) {
    heap.set(text.subarray(at, at + piece), engine.input);
    m._verlix_js_translate(piece, 1, index);
  }
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function apiSeconds({ engine, index }) {
  const start = process.hrtime.bigint();
  new Translation(engine, { crlf: true }, index).push(text);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// bytes per second of each native path, from one run of its benchmark.
function native() {
  const out = execFileSync(nativeBench, ['--benchmark_format=json', '--benchmark_filter=^(reference|sse2|avx2)$',
    '--benchmark_min_time=0.5'], {
    env: { ...process.env, VERLIX_BENCH_TEXT: textFile, VERLIX_BENCH_SIZE: String(text.length) },
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
  });
  return Object.fromEntries(JSON.parse(out).benchmarks.map((b) => [b.name, b.bytes_per_second]));
}

const figures = new Map();
const note = (label, bytesPerSecond) => {
  if (!figures.has(label)) figures.set(label, []);
  figures.get(label).push(bytesPerSecond);
};
const bytesTranslated = Math.floor(text.length / piece) * piece;
for (const v of variants) kernelSeconds(v); // warm up
for (let run = 0; run < runs; run++) {
  for (const v of variants) {
    note(`${v.label}: kernel`, bytesTranslated / kernelSeconds(v));
    note(`${v.label}: translate()`, text.length / apiSeconds(v));
  }
  if (nativeBench) for (const [name, speed] of Object.entries(native())) note(`native ${name}: kernel`, speed);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Ratios are taken turn by turn, against the fastest native kernel of the
// same turn, so that a busy moment moves both sides of a ratio alike.
const nativeLabels = [...figures.keys()].filter((l) => l.startsWith('native '));
const fastestNative = (run) => Math.max(...nativeLabels.map((l) => figures.get(l)[run]));
console.log(`${(text.length / 1048576).toFixed(0)} MiB of ${textFile}, median of ${runs} turns (MB/s = 10^6 bytes/s)`);
const width = Math.max(...[...figures.keys()].map((label) => label.length));
for (const [label, xs] of figures) {
  let line = `${label.padEnd(width)}  ${(median(xs) / 1e6).toFixed(0).padStart(6)} MB/s`;
  if (nativeLabels.length) line += `  ${median(xs.map((x, run) => x / fastestNative(run))).toFixed(2)} of the fastest native`;
  console.log(line);
}
