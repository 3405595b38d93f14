// The page opened from disk (file://), as by a double-click on index.html:
// a browser will not run its modules there, so the page must say so, with
// the command that serves it; and that command, run in this folder as
// shown, must give a page that works.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.js';
import { serve } from './serve.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

let chromium;
let page;
let server;

before(async () => {
  chromium = await launchChromium();
  page = await chromium.browser.newPage();
});

after(async () => {
  server?.kill();
  await chromium?.close();
});

function freePort() {
  return new Promise((done) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

async function serveCommand() {
  await page.goto(pathToFileURL(join(web, 'index.html')).href);
  await page.waitForSelector('#not-loaded', { visible: true, timeout: 10000 });
  return page.$eval('#serve-command', (e) => e.textContent.trim());
}

test('opened from disk, the page says it must be served, and how', async () => {
  assert.match(await serveCommand(), /^python3 -m http\.server /);
  assert.match(await page.$eval('#not-loaded', (e) => e.innerText), /could not load[\s\S]*file:\/\//);
  assert.ok(await page.$eval('#not-loaded', (e) => e.getBoundingClientRect().height > 0));
});

test('the command it shows serves a page that translates', async () => {
  const command = await serveCommand();
  const words = command.split(/\s+/);
  // The command as shown, on a port that is free on this machine.
  const shownPort = words.at(-1);
  assert.match(shownPort, /^\d+$/);
  const link = await page.$eval('#not-loaded a', (e) => e.href);
  assert.equal(link, `http://127.0.0.1:${shownPort}/`);
  const port = String(await freePort());
  server = spawn(words[0], [...words.slice(1, -1), port], { cwd: web, stdio: 'ignore' });
  const url = link.replace(`:${shownPort}/`, `:${port}/`);
  for (let tries = 0; ; tries++) {
    try {
      await page.goto(url);
      break;
    } catch (error) {
      if (tries > 100) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  await page.waitForFunction(() => document.getElementById('implementation').textContent !== '');
  assert.equal(await page.$eval('#not-loaded', (e) => e.hidden), true);
  await page.click('#input');
  await page.keyboard.type('the band played on ');
  assert.equal(await page.$eval('#output', (e) => e.value), 'the bandee prayed on ');
});

test('served before the build, the page says the same', async () => {
  // The page's own files, without the WebAssembly that build.sh makes.
  const copy = mkdtempSync(join(tmpdir(), 'verlix-unbuilt-'));
  let unbuilt;
  try {
    for (const f of ['index.html', 'page.js', 'page.css', 'worker.js', 'verlix.js', 'lib'])
      cpSync(join(web, f), join(copy, f), { recursive: true });
    unbuilt = await serve(copy);
    await page.goto(unbuilt.url);
    await page.waitForSelector('#not-loaded', { visible: true, timeout: 10000 });
    assert.match(await page.$eval('#not-loaded', (e) => e.innerText), /run bash build\.sh there first/);
  } finally {
    unbuilt?.server.close();
    rmSync(copy, { recursive: true, force: true });
  }
});
