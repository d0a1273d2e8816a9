// Links that travel: a long wait in a share link costs a few characters
// (\wN;, trailing waits dropped), the link starts by itself (start=1)
// unless the user prefers reduced motion, when one tap starts it.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './lib/harness.mjs';

const session = h.session();

test('a minute without keys and three keys make a short link, which runs as kvirl-record does', async () => {
  // The address partly written out as links once were, a \. for every
  // pass (all of it would be more than the test server takes), then the
  // keys, then ten seconds more without any.
  const minute = '\\w1800;' + '\\.'.repeat(1800);
  const keys = minute + 'QQ' + '\\.'.repeat(20) + 'W' + '\\.'.repeat(600);
  const link = await session.withPage({ parameters: { figures: ['cube.txt'], keys } }, (page) => page.evaluate(() => window.kvirl.link()));
  const url = new URL(link);
  assert.equal(url.searchParams.get('keys'), '\\w3600;QQ\\w20;W');
  assert.equal(url.searchParams.get('start'), '1');
  const beyond = link.length - (url.origin + url.pathname).length;
  assert.ok(beyond <= 200, `${beyond} characters beyond the page's address: ${link}`);
  console.log(`link of a minute's wait and three keys: ${beyond} characters beyond the page's address (${link.length} in all)`);

  // The same keys at the same passes, shorter: opened in a fresh context
  // with frames=N it reaches kvirl-record's frame for \wN; (a shorter
  // wait, so that the test takes two seconds rather than a minute).
  const dir = h.tempDir();
  h.copySamples(dir, ['cube.txt', 'globe.txt']);
  const script = 'QW\\w70;QQ\\w20;E2\\w3;W';
  const reference = h.record(dir, ['cube.txt', 'globe.txt'], { keys: script, frames: 120 });
  assert.equal(reference.status, 0, reference.stderr);
  const context = await session.browser.createBrowserContext();
  try {
    const page = await h.openPage(context, session.server.origin);
    const opened = new URL(session.server.url);
    opened.search = new URLSearchParams([['figure', 'cube.txt'], ['figure', 'globe.txt'], ['keys', script], ['frames', '120'], ['start', '1']]).toString();
    await h.load(page, opened.href);
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).equals(reference.indices), 'the run with waits differs from kvirl-record\'s');
    assert.deepEqual(page.problems, []);
  } finally {
    await context.close();
  }
});

test('start=1 starts at once; with reduced motion it waits for a tap or a key', async () => {
  const parameters = { figures: ['cube.txt'], keys: 'QQW', start: true };
  await session.withPage({ parameters }, async (page) => {
    await h.firstFrame(page);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'Running');
  });
  for (const how of ['tap', 'key']) {
    const beforeLoad = (page) => page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await session.withPage({ parameters, beforeLoad }, async (page) => {
      await h.passes(30);
      assert.equal(await page.evaluate(() => window.kvirl.frame), 0, 'it started without a tap');
      assert.match(await page.$eval('#status', (e) => e.textContent), /^Ready: tap the picture or press a key/);
      assert.equal(await page.$eval('#hint', (e) => e.hidden), false);
      if (how === 'tap') await page.click('#screen');
      else await page.keyboard.press('Space');
      await h.firstFrame(page);
      assert.equal(await page.$eval('#status', (e) => e.textContent), 'Running');
    });
  }
});
