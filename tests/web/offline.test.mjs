// The page as an installed app: its manifest parses and names icons that
// load (192 and 512 px, drawn by kvirl-record), the favicon loads, the
// service worker is active after the first visit, and with the server
// gone the page reloads from its cache and runs a sample as kvirl-record
// does; a model imported once imports again offline. These pages talk to the server directly (no request interception,
// which would go round the service worker).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';

let browser;
before(async () => { browser = await h.launch(); });
after(async () => { await browser?.close(); });

const SCENE = { figures: ['pyramid.txt', 'stars.txt'], keys: 'QWWE\\.\\.Z', frames: 30 };

function reference() {
  const dir = h.tempDir();
  h.copySamples(dir, SCENE.figures);
  return h.record(dir, SCENE.figures, SCENE);
}

// The page's service worker once it is active; a test failure, not a
// wait without end, when it never gets there.
async function activeWorker(page) {
  return page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then((r) => new Promise((resolve) => {
      const done = () => resolve({ state: r.active.state, script: r.active.scriptURL });
      if (r.active.state === 'activated') done();
      else r.active.addEventListener('statechange', () => { if (r.active.state === 'activated') done(); });
    })),
    new Promise((resolve) => setTimeout(() => resolve({ state: 'not active after 20 s', script: null }), 20000)),
  ]));
}

// A page of its own browser context (a fresh profile's worth of state).
async function freshPage(context) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.problems = problems;
  return page;
}

test('the manifest parses and its icons and the favicon load', async () => {
  const server = await h.serve();
  const context = await browser.createBrowserContext();
  try {
    const page = await freshPage(context);
    await h.load(page, server.url);
    const found = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="manifest"]').href;
      const manifest = await (await fetch(href)).json();
      const icons = [];
      for (const icon of manifest.icons) {
        const image = new Image();
        image.src = new URL(icon.src, href).href;
        await image.decode();
        icons.push({ sizes: icon.sizes, type: icon.type, width: image.naturalWidth, height: image.naturalHeight });
      }
      const favicon = new Image();
      favicon.src = document.querySelector('link[rel="icon"]').href;
      await favicon.decode();
      return { manifest, icons, favicon: [favicon.naturalWidth, favicon.naturalHeight] };
    });
    assert.equal(found.manifest.name, 'KVIRL');
    assert.ok(found.manifest.short_name);
    assert.equal(found.manifest.display, 'standalone');
    assert.match(found.manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.deepEqual(found.icons.map((i) => [i.sizes, i.width, i.height]), [['192x192', 192, 192], ['512x512', 512, 512]]);
    assert.deepEqual(found.favicon, [32, 32]);
    // The icons are the desktop icon's drawing: a lit wireframe on black.
    const icon = decodePng(await (await fetch(server.url + 'icon-512.png')).arrayBuffer().then((b) => Buffer.from(b)));
    let lit = 0;
    for (let i = 0; i < icon.width * icon.height; ++i) if (icon.pixels[i * icon.channels] | icon.pixels[i * icon.channels + 1] | icon.pixels[i * icon.channels + 2]) ++lit;
    assert.ok(lit > 1000 && lit < icon.width * icon.height / 4, `${lit} lit pixels`);
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('after one visit the service worker is active and the page runs offline', async () => {
  const expected = reference();
  const server = await h.serve();
  const context = await browser.createBrowserContext();
  try {
    const page = await freshPage(context);
    const url = h.address(server.url, { ...SCENE, start: true });
    await h.load(page, url);
    assert.equal(await h.waitForStatus(page), 0);
    const worker = await activeWorker(page);
    assert.equal(worker.state, 'activated');
    assert.equal(worker.script, server.url + 'sw.js');
    // Everything is in the cache once the worker is active: the server goes away.
    await server.close();
    await page.reload({ waitUntil: 'load' });
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).equals(expected.indices), 'offline, the run differs from kvirl-record\'s');
    // Another address of the same page, offline too.
    await page.goto(h.address(server.url, { figures: ['cube.txt'], frames: 5, start: true }));
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).some((v) => v !== 0));
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
    await server.close().catch(() => {});
  }
});

test('a new build replaces the cache of the old one', async () => {
  // A copy of the page, then the same copy as a next build would leave
  // it: another page.js, and the worker of another version.
  const root = h.tempDir();
  const worker = readFileSync(join(h.WEB_DIR, 'sw.js'), 'utf8');
  const files = JSON.parse(worker.match(/const FILES = (\[.*\]);/)[1].replace(/'/g, '"')).filter((f) => f !== './');
  for (const f of [...files, 'sw.js']) cpSync(join(h.WEB_DIR, f), join(root, f), { recursive: true });
  const version = worker.match(/const VERSION = '([0-9a-f]+)'/)[1];
  const server = await h.serve(root);
  const context = await browser.createBrowserContext();
  try {
    const page = await freshPage(context);
    await h.load(page, h.address(server.url, { figures: ['cube.txt'], frames: 5, start: true }));
    assert.equal((await activeWorker(page)).state, 'activated');
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`kvirl-${version}`]);

    writeFileSync(join(root, 'page.js'), readFileSync(join(root, 'page.js'), 'utf8') + '\nwindow.nextBuild = true;\n');
    writeFileSync(join(root, 'sw.js'), worker.replace(version, 'feedfacefeedface'));
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await page.waitForFunction(async () => (await caches.keys()).join() === 'kvirl-feedfacefeedface', { polling: 50, timeout: 15000 });
    await page.reload({ waitUntil: 'load' });
    assert.equal(await page.evaluate(() => window.nextBuild), true, 'the page still comes from the old cache');
    assert.equal(await h.waitForStatus(page), 0);
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a model imported once imports again offline: the importer is kept in the cache', async () => {
  const dir = h.tempDir();
  cpSync('/usr/share/assimp/models/OFF/Cube.off', join(dir, 'Cube.off'));
  const imported = spawnSync(join(h.RECORD, '..', 'kvirl-import'), ['--', 'Cube.off'], { cwd: dir, encoding: 'buffer' });
  assert.equal(imported.status, 0, imported.stderr.toString());
  const server = await h.serve();
  const context = await browser.createBrowserContext();
  const importOnce = async (page) => {
    await h.uploadFiles(page, [join(dir, 'Cube.off')]);
    const figures = await page.evaluate(async () => (await window.kvirl.figures()).map((b) => Array.from(b)));
    assert.ok(Buffer.from(figures[0]).equals(imported.stdout), 'the figure is not kvirl-import\'s');
  };
  try {
    const page = await freshPage(context);
    await h.load(page, server.url);
    assert.equal((await activeWorker(page)).state, 'activated');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
    await importOnce(page);
    await server.close();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => !document.getElementById('start').disabled, { timeout: 20000 });
    await importOnce(page);
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
    await server.close().catch(() => {});
  }
});
