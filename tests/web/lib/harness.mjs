// What every web test needs: build-web/ served on 127.0.0.1, headless
// Chromium driven with puppeteer-core, pages that may reach nothing but
// that server (opened, checked and closed by a session's withPage),
// kvirl-record's reference runs, and temporary folders.
//
// Settings from the environment (tests/web/CMakeLists.txt sets them):
//   KVIRL_WEB_DIR     the built page (build-web/)
//   KVIRL_RECORD      kvirl-record of the native build
//   KVIRL_SOURCE_DIR  the source tree (figures/, tests/fixtures/)
//   KVIRL_ARTIFACTS   where screenshots are kept
//   KVIRL_CHROMIUM    the browser (default: chromium found on PATH)
import { spawnSync, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, readFileSync, existsSync, statSync, mkdirSync, copyFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, extname, sep } from 'node:path';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

import { decodePng } from './png.mjs';

export const WEB_DIR = resolve(process.env.KVIRL_WEB_DIR || 'build-web');
export const RECORD = process.env.KVIRL_RECORD || 'build-ci/kvirl-record';
export const SOURCE_DIR = resolve(process.env.KVIRL_SOURCE_DIR || '.');
export const ARTIFACTS = resolve(process.env.KVIRL_ARTIFACTS || join(tmpdir(), 'kvirl-web-artifacts'));
export const PAGE_WIDTH = 640;
export const PAGE_HEIGHT = 350;

if (!existsSync(join(WEB_DIR, 'index.html')) || !existsSync(join(WEB_DIR, 'kvirl.wasm'))) {
  throw new Error(`${WEB_DIR} holds no built page: run scripts/web --build first`);
}

// A fresh temporary folder, removed when the process ends.
const temporaries = [];
process.on('exit', () => { for (const d of temporaries) rmSync(d, { recursive: true, force: true }); });
export function tempDir() {
  const d = mkdtempSync(join(tmpdir(), 'kvirl-web-test-'));
  temporaries.push(d);
  return d;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
};

// Serves root's files under prefix (a sub-path such as "/a/b/"), as any
// static web server does, with headers added to every answer. Returns
// { url, origin, close() }; url ends with "/".
export async function serve(root = WEB_DIR, prefix = '/', headers = {}) {
  const base = resolve(root);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = null;
    if (path.startsWith(prefix)) {
      file = resolve(base, '.' + sep + path.slice(prefix.length));
      if (file !== base && !file.startsWith(base + sep)) file = null;
      else if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    }
    if (!file || !existsSync(file)) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', ...headers });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}${prefix}`,
    origin: `http://127.0.0.1:${port}`,
    // Every connection goes too, also those the browser opened ahead and
    // never used (which would keep close() waiting for minutes).
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }),
  };
}

function chromiumPath() {
  if (process.env.KVIRL_CHROMIUM) return process.env.KVIRL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no chromium found (set KVIRL_CHROMIUM)');
}

// The browser of the tests: Chromium, or Firefox (firefox-esr, driven
// over WebDriver BiDi) where KVIRL_BROWSER=firefox.
export const BROWSER = process.env.KVIRL_BROWSER === 'firefox' ? 'firefox' : 'chromium';

function firefoxPath() {
  if (process.env.KVIRL_FIREFOX) return process.env.KVIRL_FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no firefox found (set KVIRL_FIREFOX)');
}

// Headless Firefox with a profile of its own, kept off the network: no
// updates, no telemetry, no captive-portal or connectivity checks.
async function launchFirefox() {
  return puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath(), headless: true, protocol: 'webDriverBiDi',
    extraPrefsFirefox: {
      'app.update.enabled': false, 'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.enabled': false, 'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false, 'extensions.update.enabled': false,
    },
  });
}

// Headless Chromium with a profile of its own; nothing of it talks to the network.
export async function launch() {
  if (BROWSER === 'firefox') return launchFirefox();
  const profile = tempDir();
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, pipe: true });
}

// A page that reaches nothing but origin and the origins of allow (data:
// and blob: addresses aside): every other request is refused and recorded. Everything the
// browser logs as an error is recorded too; check() fails on either.
export async function openPage(browser, origin, { width = 1280, height = 900, scale = 1 } = {}, allow = []) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale });
  const problems = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if ([origin, ...allow].some((o) => url.startsWith(o + '/')) || url.startsWith('data:') || url.startsWith('blob:')) {
      request.continue();
    } else {
      problems.push(`request outside the server: ${url}`);
      request.abort('internetdisconnected');
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => {
    if (request.url().startsWith(origin + '/')) problems.push(`request failed: ${request.url()}`);
  });
  page.problems = problems;
  return page;
}

// A test file's server and browser: build-web/ served and Chromium
// launched before the file's first test, both closed after its last.
// session.server and session.browser are there while the tests run.
//
// session.withPage(options, body) opens a page on the session's server
// (options.server for another, such as one under a sub-path; options.allow
// lists other origins it may reach) in a window
// of options.viewport ({ width, height, scale }), runs beforeLoad(page) if
// given (listeners, browser settings, scripts for the new document),
// loads the page's address with options.parameters (see address()), runs
// body(page), then checks that the page asked nothing of other servers
// and logged no error. The page is closed whether the test passed or not.
// Returns what body returns.
export function session() {
  const s = {
    server: null,
    browser: null,
    async withPage({ parameters = {}, viewport, server = s.server, beforeLoad, allow } = {}, body) {
      const page = await openPage(s.browser, server.origin, viewport, allow);
      try {
        if (beforeLoad) await beforeLoad(page);
        await load(page, address(server.url, parameters));
        const result = await body(page);
        assert.deepEqual(page.problems, []);
        return result;
      } finally {
        await page.close();
      }
    },
  };
  before(async () => {
    s.server = await serve();
    s.browser = await launch();
  });
  after(async () => {
    await s.browser?.close();
    await s.server?.close();
  });
  return s;
}

// Opens the page at url and waits until it is ready to start.
export async function load(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => !document.getElementById('start').disabled || !!document.documentElement.dataset.status,
                             { timeout: 20000 });
}

export async function waitForStatus(page, timeout = 60000) {
  await page.waitForFunction(() => window.kvirl.status !== null, { timeout, polling: 20 });
  return page.evaluate(() => window.kvirl.status);
}

export async function screen(page) {
  return Buffer.from(await page.evaluate(() => Array.from(window.kvirl.screen())));
}

export async function consoleText(page) {
  return page.evaluate(() => window.kvirl.console());
}

// Waits for the first frame of a run: anything drawn on the page.
export async function firstFrame(page, timeout = 20000) {
  await page.waitForFunction(() => window.kvirl.screen().some((v) => v !== 0), { timeout, polling: 20 });
}

// Waits until the program has drawn n more passes' worth of time (60 Hz).
export function passes(n) {
  return new Promise((done) => setTimeout(done, Math.ceil(n * 1000 / 60)));
}

// The page's own address with parameters: figure may be repeated.
export function address(url, { figures = [], keys, frames, start, embed, sources = [] } = {}) {
  const p = new URLSearchParams();
  for (const f of figures) p.append('figure', f);
  for (const [k, v] of sources) p.append(k, v);  // figure= and url= in their order
  if (keys !== undefined) p.set('keys', keys);
  if (frames !== undefined) p.set('frames', String(frames));
  if (start) p.set('start', '1');
  if (embed) p.set('embed', '1');
  const q = p.toString();
  return q ? `${url}?${q}` : url;
}

// kvirl-record's run of the same figures (names relative to cwd, as the
// page's are): status, standard output and error, and the last frame's
// 640 x 350 colour indices when the run wrote one.
export function record(cwd, names, { keys, frames, aspect = false, gif = null, svg = null } = {}) {
  const png = join(cwd, `reference-${Math.random().toString(36).slice(2)}.png`);
  const args = [];
  if (frames !== undefined) args.push('--frames', String(frames));
  if (keys !== undefined) args.push('--keys', keys);
  if (aspect) args.push('--aspect');
  if (gif) args.push('--gif', gif);
  if (svg) args.push('--svg', svg);
  args.push('--png', png, '--', ...names);
  const run = spawnSync(RECORD, args, { cwd, encoding: 'buffer' });
  const result = {
    status: run.status,
    stdout: run.stdout.toString('utf8'),
    stderr: run.stderr.toString('utf8'),
    indices: null,
  };
  if (existsSync(png)) {
    const image = decodePng(readFileSync(png));
    result.indices = image.indices;
    result.image = image;
    rmSync(png);
  }
  return result;
}

// Copies sample figures into dir, so that they are found by their bare names.
export function copySamples(dir, names) {
  for (const n of new Set(names)) copyFileSync(join(SOURCE_DIR, 'figures', n), join(dir, n));
}

// Chooses files through the page's file input.
export async function uploadFiles(page, paths) {
  const input = await page.$('#files');
  await input.uploadFile(...paths);
  await page.waitForFunction((n) => document.querySelectorAll('#chosen li').length >= n, {}, paths.length);
}

// Lets the browser save page's downloads into a fresh folder; returns it.
export async function allowDownloads(page) {
  const folder = tempDir();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return folder;
}

// The bytes of a download named name in folder, once it is complete
// (there under its own name, no partial file beside it, and read by
// check without an error); null after timeout milliseconds.
export async function downloaded(folder, name, check = () => {}, timeout = 10000) {
  const file = join(folder, name);
  for (const end = Date.now() + timeout; Date.now() < end;) {
    await new Promise((r) => setTimeout(r, 50));
    try {
      if (existsSync(file) && !readdirSync(folder).some((n) => n.endsWith('.crdownload'))) {
        const bytes = readFileSync(file);
        check(bytes);
        return bytes;
      }
    } catch {
      // not complete yet
    }
  }
  return null;
}

// Waits until the page has shown at least n frames of its run.
export async function frameReached(page, n, timeout = 30000) {
  await page.waitForFunction((k) => window.kvirl.frame >= k, { timeout, polling: 5 }, n);
}

export function artifact(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  return join(ARTIFACTS, name);
}

// Text as a terminal shows it: CR LF read as a line end.
export function asShown(text) {
  return text.replace(/\r\n/g, '\n');
}

export { execFileSync };
