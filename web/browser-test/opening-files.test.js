// The page's file control used from the keyboard, as a person without a
// mouse uses it, and what the page shows for a file: the start of its
// translation in a box of its own under the file's status, never mixed with
// the typed text's, whichever comes first; an empty file's counts, the Save
// link of an earlier file withdrawn, and a late reply for an earlier file
// kept from replacing the current one.
//
// With VERLIX_FILE_SCREENSHOT set, the picture of a translated file's start
// on the page is saved there.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.js';
import { serve } from './serve.js';
import * as model from '../test/model.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

let server;
let chromium;
let page;
let files;
const problems = [];

// Runs in the page before its own scripts: its worker, wrapped so that once
// the test sets `late.hold`, the replies for the next file are held back
// until the file after it has its result, then given to the page: a worker
// that answers late.
function lateWorker() {
  const RealWorker = window.Worker;
  const late = { hold: false, held: [], delivered: false };
  window.late = late;
  window.Worker = class extends RealWorker {
    constructor(...args) {
      super(...args);
      const redelivered = new WeakSet();
      let heldJob;
      // Added before the page's listeners, so it sees each reply first.
      this.addEventListener('message', (e) => {
        const { data } = e;
        if (redelivered.has(e) || data.job === undefined || late.delivered) return;
        if (late.hold && heldJob === undefined) heldJob = data.job;
        if (data.job === heldJob) {
          e.stopImmediatePropagation();
          late.held.push(data);
        } else if (heldJob !== undefined && data.result) {
          setTimeout(() => {
            for (const held of late.held) {
              const reply = new MessageEvent('message', { data: held });
              redelivered.add(reply);
              this.dispatchEvent(reply);
            }
            late.delivered = true;
          });
        }
      });
    }
  };
}

before(async () => {
  let url;
  ({ server, url } = await serve(web));
  chromium = await launchChromium();
  files = mkdtempSync(join(tmpdir(), 'verlix-files-'));
  page = await chromium.browser.newPage();
  await page.setViewport({ width: 1100, height: 800 });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(lateWorker);
  // The browser catches the picker only once puppeteer has asked it to, with
  // its first wait for one, which can be too late for a key pressed straight
  // after: that first wait is had here, before any key.
  await page.waitForFileChooser({ timeout: 500 }).catch(() => {});
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('implementation').textContent !== '');
});

after(async () => {
  await chromium?.close();
  server?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

const value = (id) => page.$eval(`#${id}`, (e) => e.value);
const statusText = () => page.$eval('#status', (e) => e.textContent);
// A textarea gives its text with every line end as LF.
const asShown = (bytes) => Buffer.from(bytes).toString().replace(/\r\n?/g, '\n');

// From the output area, Tab to the file control; Enter opens the picker,
// where the file is chosen.
async function openByKeyboard(name, bytes) {
  const path = join(files, name);
  writeFileSync(path, bytes);
  await page.click('#output');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file', 'Tab from the output');
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 5000 }), page.keyboard.press('Enter')]);
  await chooser.accept([path]);
}

const translated = (name) => page.waitForFunction(
  (n) => document.getElementById('status').textContent.startsWith(`${n}: `), { timeout: 30000 }, name);

// What the Save link gives, read on the page.
const saved = () => page.evaluate(async () => {
  const blob = await (await fetch(document.getElementById('save').href)).blob();
  return [...new Uint8Array(await blob.arrayBuffer())];
});

const verse = Buffer.from('Pull the rolling rock around the world,\r\nand the BAND played on all night.\r\n' +
  'Hello Carl! Think of the stuff we left behind.\r\nnaïve café, Straße und Öl\r\n');

test('Tab from the output reaches the file control, and its focus ring shows', async () => {
  const ring = () => page.$eval('label.button', (e) => {
    const style = getComputedStyle(e);
    return style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineWidth);
  });
  await page.click('#output');
  assert.equal(await ring(), 0, 'no ring before');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'file');
  assert.ok(await ring() >= 2, `a ring of ${await ring()} px`);
  assert.ok(await (await page.$('label.button')).isVisible());
});

test('Enter on it opens the picker; the chosen file is translated and shown whole', async () => {
  await openByKeyboard('verse.txt', verse);
  await translated('verse.txt');
  assert.equal(await statusText(), `verse.txt: ${verse.length} bytes in, ${model.translate(verse).length} bytes out.`);
  assert.equal(await value('file-preview'), asShown(model.translate(verse)));
});

test('a long file: its first 4 KiB shown, then "…"', async () => {
  // Each character two bytes, so that the 4 KiB end inside one.
  const text = Buffer.from(`${'é'.repeat(2047)}x${'ö'.repeat(3000)}\n`);
  const whole = asShown(model.translate(text));
  await openByKeyboard('long.txt', text);
  await translated('long.txt');
  const shown = await value('file-preview');
  assert.ok(shown.endsWith('…'), JSON.stringify(shown.slice(-10)));
  const start = shown.slice(0, -1);
  assert.ok(whole.startsWith(start), 'the start of the translation');
  assert.equal(Buffer.byteLength(start), 4095, 'whole characters of the first 4096 bytes');
});

// How much of a picture is ink: the share of its pixels that are dark,
// counted in a page of its own.
async function ink(png) {
  const viewer = await chromium.browser.newPage();
  try {
    return await viewer.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      let dark = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 128) dark++;
      return dark / (image.width * image.height);
    }, png.toString('base64'));
  } finally {
    await viewer.close();
  }
}

test('a translated file\'s start is seen in its own box, and the typed text\'s box stays empty', async () => {
  // A box as the page shows it, inside its border.
  const area = async (id) => {
    const box = await (await page.$(`#${id}`)).boundingBox();
    assert.ok(box, `#${id} is shown`);
    assert.ok(box.y >= 0 && box.y + box.height <= 800, `#${id} in sight: ${JSON.stringify(box)}`);
    const inset = 8;
    return page.screenshot({ clip: { x: box.x + inset, y: box.y + inset,
      width: box.width - 2 * inset, height: box.height - 2 * inset } });
  };
  await clearTyped();
  assert.equal(await ink(await area('output')), 0, 'ink in the empty output area');
  await openByKeyboard('shown.txt', verse);
  await translated('shown.txt');
  const seen = await ink(await area('file-preview'));
  assert.ok(seen > 0.01, `${(seen * 100).toFixed(2)} % of the file's box is ink`);
  assert.equal(await ink(await area('output')), 0, 'ink in the typed text\'s box after a file');
  if (process.env.VERLIX_FILE_SCREENSHOT) await page.screenshot({ path: process.env.VERLIX_FILE_SCREENSHOT });
});

// Typed text and a file, in either order: each box keeps its own text, and
// the status and Save keep the file's.
async function typeText(text) {
  await page.click('#input');
  await page.keyboard.type(text);
}

async function clearTyped() {
  await page.$eval('#input', (e) => {
    e.value = '';
    e.dispatchEvent(new Event('input'));
  });
}

async function eachInItsOwnBox(typed, name, bytes) {
  assert.equal(await value('input'), typed);
  assert.equal(await value('output'), asShown(model.translate(Buffer.from(typed))), 'the typed text\'s box');
  assert.equal(await value('file-preview'), asShown(model.translate(bytes)), 'the file\'s box');
  assert.equal(await statusText(), `${name}: ${bytes.length} bytes in, ${model.translate(bytes).length} bytes out.`);
  assert.deepEqual(await saved(), [...model.translate(bytes)], 'what Save gives');
  assert.ok(await (await page.$('#file-preview')).isVisible(), 'the file\'s box is shown');
}

test('text typed, then a file opened: the typed text\'s translation stays, the file has its own box', async () => {
  await clearTyped();
  const typed = 'Pull the rolling rock around\nhello world ';
  await typeText(typed);
  const file = Buffer.from('the band played on all night\n');
  await openByKeyboard('after-typing.txt', file);
  await translated('after-typing.txt');
  await eachInItsOwnBox(typed, 'after-typing.txt', file);
});

test('a file opened, then text typed: the file\'s box, status and Save stay the file\'s', async () => {
  await clearTyped();
  const file = Buffer.from('Hello Carl! Think of the stuff we left behind.\n');
  await openByKeyboard('before-typing.txt', file);
  await translated('before-typing.txt');
  const typed = 'the world and the band ';
  await typeText(typed);
  await eachInItsOwnBox(typed, 'before-typing.txt', file);
});

// From the top of the page, Tab reaches each control once, in the order
// they are read: the option, the typed text and its translation, the file
// control, then the file's box and Save.
test('Tab goes through the page in reading order, the file\'s box and Save last', async () => {
  await openByKeyboard('tabbed.txt', verse);
  await translated('tabbed.txt');
  await page.click('h1'); // (a blur would leave Tab's starting point at the file control)
  const reached = [];
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(reached, ['dos', 'input', 'output', 'file', 'file-preview', 'save']);
});

// What a screen reader says of the controls: each box is named for the
// text it holds; the file's box is described by the status, which names the
// file; the file control's name says what it opens, its visible words first.
test('a screen reader hears which text each box holds, and the file with its box', async () => {
  await openByKeyboard('heard.txt', verse);
  await translated('heard.txt');
  const nodes = [];
  const walk = (node) => {
    nodes.push(node);
    for (const child of node.children ?? []) walk(child);
  };
  walk(await page.accessibility.snapshot());
  const heard = (role) => nodes.filter((n) => n.role === role)
    .map((n) => (n.description ? `${n.name} (${n.description})` : n.name));
  assert.deepEqual(heard('textbox'), ['Your text', 'Translated',
    `The translated file's start (${await statusText()})`]);
  assert.match(await statusText(), /^heard\.txt: /);
  assert.deepEqual(heard('button'), ['open one: a text file to translate']);
});

test('an empty file: 0 bytes in, 0 bytes out', async () => {
  await openByKeyboard('empty.txt', Buffer.alloc(0));
  await translated('empty.txt');
  assert.equal(await statusText(), 'empty.txt: 0 bytes in, 0 bytes out.');
  assert.equal(await value('file-preview'), '');
  assert.equal(await page.$eval('#progress', (e) => e.value), 1);
  assert.ok(await (await page.$('#save')).isVisible());
  assert.deepEqual(await saved(), []);
});

test('the Save link of the file before is withdrawn', async () => {
  await openByKeyboard('before.txt', verse);
  await translated('before.txt');
  const before = await page.$eval('#save', (e) => e.href);
  const text = Buffer.from('the band played on\n');
  await openByKeyboard('after.txt', text);
  await translated('after.txt');
  assert.deepEqual(await saved(), [...model.translate(text)]);
  const old = await page.evaluate((href) => fetch(href).then(() => 'still there', (e) => e.name), before);
  assert.equal(old, 'TypeError', 'a fetch of the old link');
});

test('a late reply for the file before does not replace the current one', async () => {
  const first = Buffer.from('the band played on\n');
  const second = Buffer.from('Hello Carl! Think of the stuff we left behind.\n');
  await page.evaluate(() => { window.late.hold = true; });
  await openByKeyboard('first.txt', first);
  await page.waitForFunction(() => window.late.held.some((d) => d.result));
  await openByKeyboard('second.txt', second);
  await page.waitForFunction(() => window.late.delivered);
  assert.equal(await statusText(), `second.txt: ${second.length} bytes in, ${model.translate(second).length} bytes out.`);
  assert.equal(await value('file-preview'), asShown(model.translate(second)));
  assert.deepEqual(await saved(), [...model.translate(second)]);
});

test('no error on the console but the withdrawn link\'s', () => {
  // The fetch of the withdrawn link is said to fail, as it should.
  assert.deepEqual(problems, ['console: Failed to load resource: net::ERR_FILE_NOT_FOUND']);
});
