// Figures and models from an address: url= (repeatable, in order with
// figure=) loads them from another server on 127.0.0.1, with CORS and
// without credentials; a model goes through the importer as a chosen file
// does, giving kvirl-import's figure. An address without CORS, a 404 and
// 20 MB (named or not) each give one line on the page, which still runs
// the samples; the share link keeps the url= entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';

import * as h from './lib/harness.mjs';

const session = h.session();
const CUBE = readFileSync(join(h.SOURCE_DIR, 'figures', 'cube.txt'));
const MODEL = readFileSync('/usr/share/assimp/models/OFF/Cube.off');
const IMPORT = process.env.KVIRL_IMPORT || join(h.RECORD, '..', 'kvirl-import');
const BIG = 20 << 20;

// The other server: /cors/ answers with Access-Control-Allow-Origin, /plain/
// without; big.txt is 20 MB sent in pieces without a length, named.txt 20
// MB with one. It notes whether a request carried a cookie or credentials.
let other = null;
const seen = [];
before(async () => {
  const server = createServer((request, response) => {
    seen.push({ url: request.url, cookie: request.headers.cookie, authorization: request.headers.authorization });
    const cors = request.url.startsWith('/cors/');
    const headers = cors ? { 'Access-Control-Allow-Origin': '*' } : {};
    const name = request.url.slice(request.url.lastIndexOf('/') + 1);
    if (name === 'cube.txt') return response.writeHead(200, headers).end(CUBE);
    if (name === 'Cube.off') return response.writeHead(200, headers).end(MODEL);
    if (name === 'shape') return response.writeHead(200, headers).end(MODEL);  // a model told by its content
    if (name === 'named.txt') {
      response.writeHead(200, { ...headers, 'Content-Length': String(BIG) });
      return response.end(Buffer.alloc(BIG, 0x30));
    }
    if (name === 'big.txt') {
      response.writeHead(200, headers);
      const piece = Buffer.alloc(1 << 20, 0x30);
      let sent = 0;
      const more = () => {
        while (sent < BIG && !response.destroyed) {
          sent += piece.length;
          if (!response.write(piece)) return response.once('drain', more);
        }
        response.end();
      };
      return more();
    }
    response.writeHead(404, headers).end('not found');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  other = { server, origin: `http://127.0.0.1:${server.address().port}` };
});
after(() => new Promise((done) => {
  other.server.close(done);
  other.server.closeAllConnections();
}));

// The console errors the browser itself logs for refused and missing
// addresses are what the test asks for: not problems of the page.
function dropExpectedErrors(page) {
  for (let i = page.problems.length; i-- > 0;) {
    if (/^(console error: (Access to fetch|Failed to load resource|kvirl-import)|page error: Cross-Origin Request Blocked)/.test(page.problems[i])) page.problems.splice(i, 1);
  }
}

test('url= loads a figure and a model from a server with CORS, in order with figure=, as kvirl-record runs them', async () => {
  const dir = h.tempDir();
  writeFileSync(join(dir, 'cube.txt'), CUBE);
  h.copySamples(dir, ['globe.txt']);
  writeFileSync(join(dir, 'Cube.off'), MODEL);
  const imported = spawnSync(IMPORT, ['--', 'Cube.off'], { cwd: dir, encoding: 'buffer' });
  assert.equal(imported.status, 0, imported.stderr.toString());
  writeFileSync(join(dir, 'Cube.txt'), imported.stdout);
  const keys = 'QQW\\w10;E1Z';
  const reference = h.record(dir, ['cube.txt', 'globe.txt', 'Cube.txt'], { keys, frames: 30 });
  assert.equal(reference.status, 0, reference.stderr);

  const sources = [['url', `${other.origin}/cors/cube.txt`], ['figure', 'globe.txt'], ['url', `${other.origin}/cors/Cube.off`]];
  seen.length = 0;
  await session.withPage({ parameters: { sources, keys, frames: 30, start: true }, allow: [other.origin] }, async (page) => {
    assert.equal(await h.waitForStatus(page), 0);
    assert.deepEqual(await page.$$eval('#chosen li span', (s) => s.map((e) => e.textContent)), ['cube.txt', 'globe.txt', 'Cube.txt']);
    const figures = await page.evaluate(async () => (await window.kvirl.figures()).map((b) => Array.from(b)));
    assert.ok(Buffer.from(figures[0]).equals(CUBE));
    assert.ok(Buffer.from(figures[2]).equals(imported.stdout), 'the model\'s figure is not kvirl-import\'s');
    assert.ok((await h.screen(page)).equals(reference.indices), 'the run differs from kvirl-record\'s');
    // The link keeps the addresses, in order with the sample.
    const link = new URL(await page.evaluate(() => window.kvirl.link()));
    assert.deepEqual(Array.from(link.searchParams).filter(([k]) => k === 'url' || k === 'figure'), sources);
    assert.equal(link.hash, '', 'figures of an address do not go into the fragment');
    dropExpectedErrors(page);
  });
  assert.ok(seen.length >= 2 && seen.every((r) => !r.cookie && !r.authorization), JSON.stringify(seen));

  // A model whose address names no format: told by its content.
  await session.withPage({ parameters: { sources: [['url', `${other.origin}/cors/shape`]] }, allow: [other.origin] }, async (page) => {
    await page.waitForFunction(() => document.querySelectorAll('#chosen li').length === 1, { timeout: 30000 });
    const figures = await page.evaluate(async () => (await window.kvirl.figures()).map((b) => Array.from(b)));
    assert.ok(Buffer.from(figures[0]).equals(imported.stdout));
    dropExpectedErrors(page);
  });
});

test('an address without CORS, a 404 and 20 MB (with and without a length) each give one line; the sample still runs', async () => {
  const failing = [
    [`${other.origin}/plain/cube.txt`, /cannot be loaded \(no answer the page may read/],
    [`${other.origin}/cors/missing.txt`, /cannot be loaded \(the server answered 404/],
    [`${other.origin}/cors/big.txt`, /cannot be loaded \(more than 16 MB\)/],
    [`${other.origin}/cors/named.txt`, /cannot be loaded \(more than 16 MB\)/],
    ['javascript:alert(1)', /is not a web address/],
  ];
  const sources = [...failing.map(([u]) => ['url', u]), ['figure', 'cube.txt']];
  await session.withPage({ parameters: { sources }, allow: [other.origin] }, async (page) => {
    await page.waitForFunction(() => /left out/.test(document.getElementById('status').textContent), { timeout: 30000 });
    const lines = (await h.consoleText(page)).split('\n').filter((l) => l);
    assert.equal(lines.length, failing.length, lines.join('\n'));
    for (const [u, pattern] of failing) {
      assert.ok(lines.some((l) => l.includes(u) && pattern.test(l)), `no line for ${u}: ${lines.join('\n')}`);
    }
    assert.match(await page.$eval('#status', (e) => e.textContent), /left out/);
    assert.deepEqual(await page.$$eval('#chosen li span', (s) => s.map((e) => e.textContent)), ['cube.txt']);
    await page.click('#start');
    await h.firstFrame(page);
    dropExpectedErrors(page);
  });
});
