// The folder that `npm run site` writes, served alone as a static host
// would serve it, with nothing of the sources beside it: the page loads,
// translates typed text, translates an opened file and saves it.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.js';
import { serve } from './serve.js';
import * as model from '../test/model.js';
import { sameBytes } from '../test/helpers.js';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

let work;
let site;
let server;
let chromium;
let page;
let downloads;
const problems = [];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'verlix-site-'));
  site = join(work, 'site');
  downloads = join(work, 'downloads');
  execFileSync(process.execPath, [join(web, 'make-site.js'), site], { stdio: 'pipe' });
  let url;
  ({ server, url } = await serve(site));
  chromium = await launchChromium();
  const context = await chromium.browser.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: downloads },
  });
  page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}: ${r.failure()?.errorText}`));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('implementation').textContent !== '',
    { timeout: 10000 });
});

after(async () => {
  await chromium?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the folder holds the page and what it loads, none of the sources\' tools or tests', () => {
  const top = readdirSync(site).sort();
  for (const tool of ['node_modules', 'test', 'browser-test', 'package-test', 'package.json', 'build.sh', 'bin'])
    assert.ok(!top.includes(tool), `${tool} in ${top.join(' ')}`);
  assert.ok(top.includes('index.html'));
});

test('served alone, it translates typed text', async () => {
  await page.click('#input');
  await page.keyboard.type('Pull the rolling rock around\n');
  assert.equal(await page.$eval('#output', (e) => e.value), 'Purree the lorring lockee aloundee\n');
});

test('served alone, it translates an opened file and saves it', async () => {
  const text = Buffer.from('Hello Carl! Think of the stuff we left behind.\nthe world and the band\n'.repeat(5000));
  const file = join(work, 'letter.txt');
  writeFileSync(file, text);
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => !document.getElementById('save').hidden, { timeout: 30000 });
  assert.match(await page.$eval('#status', (e) => e.textContent), /^letter\.txt: /);
  await page.click('#save');
  const saved = join(downloads, 'verlix-letter.txt');
  const finished = () => existsSync(saved) && !readdirSync(downloads).some((f) => f.endsWith('.crdownload'));
  for (let tries = 0; !finished(); tries++) {
    assert.ok(tries < 300, `nothing saved as ${saved}`);
    await new Promise((done) => setTimeout(done, 100));
  }
  sameBytes(new Uint8Array(readFileSync(saved)), model.translate(text), 'the saved file');
});

test('opened from disk, its page says how to serve it, and nothing of the sources\' build.sh', async () => {
  const fromDisk = await chromium.browser.newPage();
  try {
    await fromDisk.goto(pathToFileURL(join(site, 'index.html')).href);
    await fromDisk.waitForSelector('#not-loaded', { visible: true, timeout: 10000 });
    const notice = await fromDisk.$eval('#not-loaded', (e) => e.innerText);
    assert.match(notice, /python3 -m http\.server --bind 127\.0\.0\.1 8000/);
    assert.doesNotMatch(notice, /build\.sh/);
  } finally {
    await fromDisk.close();
  }
});

test('no error on the console, no request failed', () => {
  assert.deepEqual(problems, []);
});
