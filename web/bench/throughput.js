// Throughput in Node of every WebAssembly build and path, against the
// native kernels, taking turns so that the shared machine's load falls on
// all alike. Usage:
//   node bench/throughput.js TEXT [NATIVE_KERNEL_BENCH]
// TEXT is any file (64 MiB of prose, say); NATIVE_KERNEL_BENCH the native
// build's bench/kernel_bench, run on the same text. RUNS=7 takes more turns.
// The figures are described in wasm_figures.js.
import { readFileSync } from 'node:fs';
import { wasmTurn, wasmVariants } from './wasm_figures.js';
import { Turns, nativeTurn } from './report.js';

const [textFile, nativeBench] = process.argv.slice(2);
if (!textFile) {
  console.error('usage: node bench/throughput.js TEXT [NATIVE_KERNEL_BENCH]');
  process.exit(2);
}
const text = new Uint8Array(readFileSync(textFile));
const runs = Number(process.env.RUNS || 5);
const variants = await wasmVariants();
wasmTurn(variants, text); // warm up: the engine's optimising compiler takes over
const turns = new Turns();
for (let run = 0; run < runs; run++) {
  for (const [label, speed] of wasmTurn(variants, text)) turns.note(label, speed);
  if (nativeBench) for (const [label, speed] of await nativeTurn(nativeBench, textFile, text.length)) turns.note(label, speed);
}
turns.print(`Node ${process.versions.node}: ${(text.length / 1048576).toFixed(0)} MiB of ${textFile}, median of ${runs} turns`);
