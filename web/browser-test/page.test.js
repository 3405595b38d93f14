// The page in a real browser: Debian's Chromium, headless, driven over its
// debugging protocol, against the page served on 127.0.0.1. Typed text is
// translated as it is typed; a dropped file of several megabytes comes out
// with the verlix program's own bytes under the DOS rules, and an opened
// file as the library gives it without them; the progress bar moves on the
// way; the Save button shows only once there is a file to save, and saves
// it; a change of the rules translates the file in hand again; nothing is
// written to the console as an error.
//
// VERLIX_PROGRAM names the native program (default: build/verlix beside
// web/); CHROMIUM the browser (default /usr/bin/chromium); with
// VERLIX_SCREENSHOT set, a picture of the page is saved there.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.js';
import { serve } from './serve.js';
import * as model from '../test/model.js';
import { sameBytes } from '../test/helpers.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const program = process.env.VERLIX_PROGRAM || join(web, '..', 'build', 'verlix');

// Several megabytes of text with every kind of line end, letters around
// each place, UTF-8, a zero byte now and then, and a Ctrl-Z near the end.
function bigText() {
  const lines = ['Pull the rolling rock around the world, and the BAND played on.\r\n',
    'hello Carl, think of it: the night is long; ROLL THE DRUM\n', 'naïve café rock, Straße und Öl world\n',
    'a line that ends in CR alone\r', 'nd ND nD Nd ld\tRL rl\x00lr rk wn\n'].map((l) => Buffer.from(l));
  const parts = [];
  let size = 0;
  for (let i = 0; size < (6 << 20); i++) {
    const line = lines[(i * 7) % lines.length];
    parts.push(line);
    size += line.length;
  }
  parts.push(Buffer.from('the end\x1a and what comes after it is never read\n'));
  return Buffer.concat(parts);
}

const openedText = () => bigText().subarray(0, 3 << 20);

let server;
let url;
let downloads;
let files;
let chromium;
let page;
const texts = new Map();
const received = new Map();
const problems = [];

before(async () => {
  ({ server, url } = await serve(web, texts, (path, body) => received.set(path, body)));
  chromium = await launchChromium();
  downloads = mkdtempSync(join(tmpdir(), 'verlix-downloads-'));
  files = mkdtempSync(join(tmpdir(), 'verlix-page-'));
  const context = await chromium.browser.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
  });
  page = await context.newPage();
  await page.setViewport({ width: 1100, height: 800 });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}: ${r.failure()?.errorText}`));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('implementation').textContent !== '');
});

after(async () => {
  await chromium?.close();
  server?.close();
  for (const dir of [downloads, files]) if (dir) rmSync(dir, { recursive: true, force: true });
});

const value = (id) => page.$eval(`#${id}`, (e) => e.value);

const saveButton = () => page.$('#save');

test('no Save button before there is a file to save', async () => {
  assert.equal(await (await saveButton()).isVisible(), false);
  assert.equal(await (await saveButton()).boundingBox(), null);
});

test('the page uses the SIMD path', async () => {
  assert.match(await page.$eval('#implementation', (e) => e.textContent), /simd128/);
});

test('typed text is translated as it is typed', async () => {
  await page.click('#input');
  await page.keyboard.type('Pull the rolling rock');
  assert.equal(await value('output'), 'Purree the lorring lock');
  await page.keyboard.type(' around\nhello world, Carl ');
  assert.equal(await value('output'), 'Purree the lorring lockee aloundee\nherro wolrdee, Calree ');
  // Each step agrees with the model of the library's rules.
  const typed = await value('input');
  assert.equal(await value('output'), Buffer.from(model.translate(Buffer.from(typed))).toString());
});

test('the DOS rules end the text at a Ctrl-Z', async () => {
  await page.click('#dos');
  await page.$eval('#input', (e) => {
    e.value = 'the band \u001a is never heard';
    e.dispatchEvent(new Event('input'));
  });
  assert.equal(await value('output'), 'the bandee ');
  await page.click('#dos');
  assert.equal(await value('output'), 'the bandee \u001a is nevel heald');
});

// Starts watching the progress bar and the main thread's long tasks.
function watch() {
  return page.evaluate(() => {
    const progress = document.getElementById('progress');
    window.progressSeen = [];
    new MutationObserver(() => window.progressSeen.push(progress.value))
      .observe(progress, { attributes: true, attributeFilter: ['value'] });
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({ type: 'longtask' });
  });
}

// Posts the file the save link offers back to the test server.
async function savedFile(name) {
  await page.waitForFunction((n) => !document.getElementById('save').hidden &&
    document.getElementById('status').textContent.startsWith(n), { timeout: 120000 }, name);
  const path = `/received/${name}`;
  await page.evaluate(async (p) => {
    const blob = await (await fetch(document.getElementById('save').href)).blob();
    await (await fetch(p, { method: 'POST', body: blob })).text();
  }, path);
  return received.get(path);
}

test('a dropped file under the DOS rules gives the program\'s bytes', async () => {
  assert.ok(existsSync(program), `the native program is needed at ${program} (VERLIX_PROGRAM)`);
  const text = bigText();
  texts.set('/texts/big.txt', text);
  const expected = execFileSync(program, { input: text, stdio: ['pipe', 'pipe', 'ignore'], maxBuffer: 64 << 20 });
  sameBytes(new Uint8Array(expected), model.translate(text, { dos: true }), 'the program against the model');

  await page.click('#dos');
  await watch();
  await page.evaluate(async () => {
    const blob = await (await fetch('/texts/big.txt')).blob();
    const data = new DataTransfer();
    data.items.add(new File([blob], 'big.txt'));
    const drop = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop'])
      drop.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  const got = await savedFile('big.txt');
  sameBytes(new Uint8Array(got), new Uint8Array(expected), 'the dropped file');

  const seen = await page.evaluate(() => window.progressSeen);
  const between = new Set(seen.filter((v) => v > 0 && v < 1));
  assert.ok(between.size >= 3, `the progress bar went through ${[...between].join(', ')}`);
  assert.equal(seen.at(-1), 1);
  const longest = Math.max(0, ...(await page.evaluate(() => window.longTasks)));
  assert.ok(longest < 500, `the page was busy for ${longest} ms at a time`);
  await page.click('#dos');
});

test('an opened file without the DOS rules gives the library\'s bytes', async () => {
  // The file stays where it is, as a user's does, for the page to read again.
  const file = join(files, 'opened.txt');
  writeFileSync(file, openedText());
  const chooser = await page.$('#file');
  await chooser.uploadFile(file);
  const got = await savedFile('opened.txt');
  sameBytes(new Uint8Array(got), model.translate(openedText()), 'the opened file');
});

test('the start of the opened file is shown in the file\'s box, then "…"', async () => {
  const shown = await value('file-preview');
  assert.ok(shown.endsWith('…'), JSON.stringify(shown.slice(-10)));
  const start = Buffer.from(model.translate(openedText()).subarray(0, 4096)).toString();
  // A textarea gives every line end as LF.
  assert.equal(shown.slice(0, -1), start.replace(/\r\n?/g, '\n'));
});

test('the Save button, once shown, saves the translated file', async () => {
  assert.equal(await (await saveButton()).isVisible(), true);
  await (await saveButton()).click();
  const saved = join(downloads, 'verlix-opened.txt');
  const finished = () => existsSync(saved) && !readdirSync(downloads).some((f) => f.endsWith('.crdownload'));
  for (let tries = 0; !finished(); tries++) {
    assert.ok(tries < 300, `nothing saved as ${saved}: ${readdirSync(downloads).join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  sameBytes(new Uint8Array(readFileSync(saved)), model.translate(openedText()), 'the saved file');
});

test('turning the DOS rules on and off translates the file in hand again', async () => {
  const text = openedText();
  const expected = execFileSync(program, { input: text, stdio: ['pipe', 'pipe', 'ignore'], maxBuffer: 64 << 20 });
  // The new translation can be done before the test looks at the page: what
  // the page shows is recorded there, from the change on.
  await page.evaluate(() => {
    const status = document.getElementById('status');
    const save = document.getElementById('save');
    window.shown = [];
    const record = () => window.shown.push({ status: status.textContent, save: !save.hidden });
    new MutationObserver(record).observe(status, { childList: true, characterData: true, subtree: true });
    new MutationObserver(record).observe(save, { attributes: true, attributeFilter: ['hidden'] });
  });
  await page.click('#dos');
  sameBytes(new Uint8Array(await savedFile('opened.txt')), new Uint8Array(expected), 'under the DOS rules');
  assert.match(await page.$eval('#status', (e) => e.textContent), /under the DOS text rules\.$/);
  // The file's old translation was no longer offered while the new one was made.
  const shown = await page.evaluate(() => window.shown);
  assert.match(shown[0].status, /^Translating opened\.txt under the DOS text rules/);
  const offered = shown.findIndex((s) => s.save);
  assert.ok(offered > 0 && shown.slice(0, offered).every((s) => !s.save), JSON.stringify(shown));
  assert.match(shown[offered].status, /^opened\.txt: .* under the DOS text rules\.$/);
  await page.click('#dos');
  sameBytes(new Uint8Array(await savedFile('opened.txt')), model.translate(text), 'without them again');
  assert.doesNotMatch(await page.$eval('#status', (e) => e.textContent), /DOS/);
});

if (process.env.VERLIX_SCREENSHOT) test('a picture of the page', async () => {
  await page.$eval('#input', (e) => {
    e.value = 'Pull the rolling rock around the world,\nand the BAND played on all night.\n' +
      'Hello Carl! Think of the stuff we left behind.\n';
    e.dispatchEvent(new Event('input'));
  });
  await page.screenshot({ path: process.env.VERLIX_SCREENSHOT, fullPage: true });
});

test('a file gone since it was opened: the page says so when the rules change', async () => {
  rmSync(join(files, 'opened.txt'));
  await page.click('#dos');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Could not'));
  assert.match(await page.$eval('#status', (e) => e.textContent), /^Could not read opened\.txt .*open it again\.$/);
  assert.equal(await (await saveButton()).isVisible(), false);
  await page.click('#dos');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Could not'));
});

test('no error on the console', () => {
  assert.deepEqual(problems, []);
});
