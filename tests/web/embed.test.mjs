// The embed: the Embed button's snippet (an iframe of the current run with
// embed=1) put into a page of another origin, sandboxed (allow-scripts
// allow-same-origin) and plain. It shows the picture alone, 4:3 with black
// bars, runs at once, takes keys only once clicked, tells the page around
// it of the end by postMessage, asks nothing of any server but its own,
// and throws nothing where the sandbox leaves things out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';

import * as h from './lib/harness.mjs';

const session = h.session();

// The other origin: /page.html?sandbox=1 holds the snippet given to it.
let other = null;
let snippet = '';
const asked = [];
before(async () => {
  const server = createServer((request, response) => {
    asked.push(request.url);
    const sandbox = new URL(request.url, 'http://x').searchParams.get('sandbox') === '1';
    const frame = sandbox ? snippet.replace('<iframe ', '<iframe sandbox="allow-scripts allow-same-origin" ') : snippet;
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(`<!DOCTYPE html>
<html lang="en"><head><title>A page with an embed</title><link rel="icon" href="data:,"></head><body>
<p>Around the embed. <button id="outside">a button of the page around</button></p>
${frame}
<script>window.heard = []; window.addEventListener('message', (e) => window.heard.push(e.data));</script>
</body></html>`);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  other = { server, origin: `http://127.0.0.1:${server.address().port}` };
});
after(() => new Promise((done) => {
  other.server.close(done);
  other.server.closeAllConnections();
}));

test('the Embed button gives an iframe snippet of the run', async () => {
  snippet = await session.withPage({ parameters: { figures: ['cube.txt', 'axes.txt'], keys: 'QQW', start: true } }, async (page) => {
    await h.frameReached(page, 5);
    return page.evaluate(() => window.kvirl.embed());
  });
  const match = /^<iframe src="([^"]+)" width="640" height="480" title="KVIRL: cube\.txt, axes\.txt turning" loading="lazy"[^>]*><\/iframe>$/.exec(snippet);
  assert.ok(match, snippet);
  const src = new URL(match[1].replace(/&amp;/g, '&'));
  assert.equal(src.searchParams.get('embed'), '1');
  assert.equal(src.searchParams.get('start'), '1');
  assert.deepEqual(src.searchParams.getAll('figure'), ['cube.txt', 'axes.txt']);
  assert.match(src.searchParams.get('keys'), /^QQW/);
});

for (const sandbox of [true, false]) {
  test(`the embed in a${sandbox ? ' sandboxed' : ' plain'} iframe of another origin runs, takes keys once clicked and posts its end`, async () => {
    assert.ok(snippet, 'the snippet of the test before');
    asked.length = 0;
    const page = await h.openPage(session.browser, session.server.origin, { width: 900, height: 700 }, [other.origin]);
    try {
      await page.goto(`${other.origin}/page.html?sandbox=${sandbox ? 1 : 0}`, { waitUntil: 'load' });
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForFunction(() => window.kvirl && window.kvirl.frame > 3, { timeout: 20000 });
      // The picture alone, filling the frame's 640 x 480 at 4:3; the link to the full page.
      const layout = await frame.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        const visible = (id) => document.getElementById(id).getClientRects().length > 0;
        return {
          width: box.width, height: box.height, start: visible('start'), console: visible('console'),
          open: document.getElementById('open-full').hidden ? null : document.getElementById('open-full').href,
          robots: document.querySelector('meta[name=robots]')?.content,
          shown: getComputedStyle(document.body).visibility,
        };
      });
      assert.equal(Math.round(layout.width), 640);
      assert.equal(Math.round(layout.height), 480);
      assert.equal(layout.start, false);
      assert.equal(layout.console, false);
      assert.ok(layout.open && !new URL(layout.open).searchParams.has('embed'), layout.open);
      assert.equal(layout.robots, 'noindex');
      assert.equal(layout.shown, 'visible', 'the embed\'s style came in');

      // Keys typed in the page around are not the embed's.
      await page.click('#outside');
      await page.keyboard.press('Escape');
      await h.passes(10);
      assert.equal(await frame.evaluate(() => window.kvirl.status), null);
      // Clicked, it takes them.
      await page.click('iframe');
      await page.keyboard.press('Escape');
      await frame.waitForFunction(() => window.kvirl.status !== null, { timeout: 10000 });
      assert.equal(await frame.evaluate(() => window.kvirl.status), 0);
      await page.waitForFunction(() => window.heard.length > 0, { timeout: 5000 });
      assert.deepEqual(await page.evaluate(() => window.heard), [{ kvirl: 'ended', status: 0 }]);
      // Of the other origin only the page around was asked for.
      assert.deepEqual(asked, [`/page.html?sandbox=${sandbox ? 1 : 0}`]);
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
    }
  });
}
