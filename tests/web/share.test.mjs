// Share links: window.kvirl.link() (and the share button) give the page's
// address with the samples as figure=, the keys of the run from its first
// pass as keys= (Escape left out) and own figures packed into the
// fragment. Opened in a fresh browser, with frames=N&start=1, the link
// runs exactly as kvirl-record does on the same files and keys, and
// reaches the screen the first run ended on. A damaged fragment is told
// on the console and the page goes on without those figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';

import * as h from './lib/harness.mjs';

const session = h.session();

// An own figure of more than 2100 records (the loader's warning), with
// CR LF line ends and, after a Ctrl-Z, bytes that are not text: the link
// must carry every byte as it is.
function ownFigure() {
  const lines = [];
  for (let i = 0; i < 2150; ++i) lines.push(`${(i * 37) % 300 - 150},${(i * 53) % 280 - 140},${(i * 11) % 200 - 100},${i % 40 === 0 ? 0 : 1 + (i % 15)}`);
  return Buffer.concat([Buffer.from(lines.join('\r\n') + '\r\n'), Buffer.from([0x1A, 0xFF, 0x00, 0xE6, 0x80])]);
}

async function clickKeyAt(page, key, frame) {
  await h.frameReached(page, frame);
  await page.click(`#keypad button[data-key="${key}"]`);
}

test('a link of an own figure and a sample replays the run in a fresh browser as kvirl-record does', async () => {
  const dir = h.tempDir();
  writeFileSync(join(dir, 'mine.txt'), ownFigure());
  h.copySamples(dir, ['cube.txt']);

  const first = await session.withPage({}, async (page) => {
    await h.uploadFiles(page, [join(dir, 'mine.txt')]);
    await page.$$eval('#samples button', (buttons) => buttons.find((b) => b.textContent === 'cube.txt').click());
    await page.click('#start');
    for (const [key, frame] of [['Q', 5], ['W', 12], ['W', 13], ['E', 20], ['2', 30], ['X', 36], ['Escape', 45]]) await clickKeyAt(page, key, frame);
    assert.equal(await h.waitForStatus(page), 0);
    return {
      link: await page.evaluate(() => window.kvirl.link()),
      frames: await page.evaluate(() => window.kvirl.frame),
      screen: await h.screen(page),
      console: await h.consoleText(page),
    };
  });

  const url = new URL(first.link);
  assert.deepEqual(url.searchParams.getAll('figure'), ['cube.txt']);
  const keys = url.searchParams.get('keys');
  const wait = '(\\\\\\.|\\\\w[0-9]+;)?';  // a pass without a key, or a run of them
  assert.match(keys, new RegExp(`^${wait}Q${wait}W${wait}W${wait}E${wait}2${wait}X$`), `keys=${keys}`);
  assert.equal(url.searchParams.get('start'), '1');
  assert.ok(url.hash.startsWith('#own='), 'the own figure is in the fragment');
  assert.ok(!url.search.includes('mine'), 'nothing of the own figure goes to the server');

  const reference = h.record(dir, ['mine.txt', 'cube.txt'], { keys, frames: first.frames });
  assert.equal(reference.status, 0, reference.stderr);
  assert.ok(first.screen.equals(reference.indices), 'the first run ended on kvirl-record\'s frame of its keys');

  url.searchParams.set('frames', String(first.frames));
  url.searchParams.set('start', '1');
  const context = await session.browser.createBrowserContext();
  try {
    const page = await h.openPage(context, session.server.origin);
    await h.load(page, url.href);
    assert.deepEqual(await page.$$eval('#chosen li span', (s) => s.map((e) => e.textContent)), ['mine.txt', 'cube.txt']);
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).equals(reference.indices), 'the link\'s run differs from kvirl-record\'s');
    assert.equal(await h.consoleText(page), h.asShown(reference.stdout + reference.stderr));
    assert.match(await h.consoleText(page), /For mange punkter/);
    const bytes = await page.evaluate(async () => Array.from((await window.kvirl.figures())[0]));
    assert.ok(Buffer.from(bytes).equals(ownFigure()), 'the own figure\'s bytes changed on the way');
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
  }
});

test('the share button copies the same link', async () => {
  const beforeLoad = () => session.browser.defaultBrowserContext()
    .overridePermissions(session.server.origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await session.withPage({ parameters: { figures: ['axes.txt'], keys: 'QQ\\.E', start: true }, beforeLoad }, async (page) => {
    await h.frameReached(page, 3);
    await page.click('#share');
    await page.waitForFunction(() => /Link/.test(document.getElementById('status').textContent), { polling: 10 });
    const link = await page.evaluate(() => window.kvirl.link());
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    assert.equal(new URL(link).searchParams.get('keys'), 'QQ\\.E');
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page), 0);
  });
});

// A fragment's payload as the page packs it: deflate-raw, base64url.
const packed = (json) => deflateRawSync(Buffer.from(json)).toString('base64url');

const DAMAGED = [
  { name: 'not base64url', fragment: 'own=%%%' },
  { name: 'not deflate data', fragment: 'own=AAAAAAAA' },
  { name: 'cut short', fragment: 'own=' + packed('[{"at":0,"name":"a.txt","bytes":"0,0,0,0\\n9,9,9,9\\n"}]').slice(0, 30) },
  { name: 'not a list of figures', fragment: 'own=' + packed('{"at":0}') },
  { name: 'a figure without its name', fragment: 'own=' + packed('[{"at":0,"bytes":"0,0,0,0"}]') },
  { name: 'too large', fragment: 'own=' + 'A'.repeat(1100000) },
];

for (const d of DAMAGED) {
  test(`a damaged fragment (${d.name}) is told on the console and the samples still run`, async () => {
    const dir = h.tempDir();
    h.copySamples(dir, ['cube.txt']);
    const reference = h.record(dir, ['cube.txt'], { keys: 'QW', frames: 10 });
    const warnings = [];
    const beforeLoad = (page) => page.on('console', (m) => { if (m.type() === 'warn') warnings.push(m.text()); });
    await session.withPage({ beforeLoad }, async (page) => {
      await h.load(page, h.address(session.server.url, { figures: ['cube.txt'], keys: 'QW', frames: 10 }) + '#' + d.fragment);
      assert.match(await h.consoleText(page), /kvirl: the link's own figures are damaged and left out/);
      assert.match(await page.$eval('#status', (e) => e.textContent), /^kvirl: the link's own figures are damaged and left out/);
      assert.ok(warnings.some((w) => /damaged/.test(w)), warnings.join('\n'));
      assert.deepEqual(await page.$$eval('#chosen li span', (s) => s.map((e) => e.textContent)), ['cube.txt']);
      await page.click('#start');
      assert.equal(await h.waitForStatus(page), 0);
      assert.ok((await h.screen(page)).equals(reference.indices));
    });
  });
}
