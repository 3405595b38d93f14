// The same figures in headless Chromium, in the page's own context, taking
// turns with the native kernels. Usage:
//   node bench/browser.js TEXT [NATIVE_KERNEL_BENCH]
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../browser-test/chromium.js';
import { serve } from '../browser-test/serve.js';
import { Turns, nativeTurn } from './report.js';

const [textFile, nativeBench] = process.argv.slice(2);
if (!textFile) {
  console.error('usage: node bench/browser.js TEXT [NATIVE_KERNEL_BENCH]');
  process.exit(2);
}
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const text = readFileSync(textFile);
const runs = Number(process.env.RUNS || 5);
const { server, url } = await serve(web, new Map([['/texts/bench', text]]));
const chromium = await launchChromium();
try {
  const page = await chromium.browser.newPage();
  await page.goto(url);
  const version = await chromium.browser.version();
  await page.evaluate(async () => {
    const { wasmTurn, wasmVariants } = await import('./bench/wasm_figures.js');
    const text = new Uint8Array(await (await fetch('/texts/bench')).arrayBuffer());
    const variants = await wasmVariants();
    wasmTurn(variants, text); // warm up
    window.turn = () => wasmTurn(variants, text);
  });
  const turns = new Turns();
  for (let run = 0; run < runs; run++) {
    for (const [label, speed] of await page.evaluate(() => window.turn())) turns.note(label, speed);
    if (nativeBench) for (const [label, speed] of await nativeTurn(nativeBench, textFile, text.length)) turns.note(label, speed);
  }
  turns.print(`${version}: ${(text.length / 1048576).toFixed(0)} MiB of ${textFile}, median of ${runs} turns`);
} finally {
  await chromium.close();
  server.close();
}
