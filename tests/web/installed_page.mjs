// The page as the kvirl-web package installs it: tests/package/package.sh
// unpacks the package and runs this file with KVIRL_WEB_DIR at the tree's
// usr/share/kvirl-web. Served on 127.0.0.1 and opened in headless
// Chromium, the page must list every sample figure the package holds, in
// the order of its figures/samples.json, and run one chosen by its button
// and one named in the address. (Not a *.test.mjs: the web tests' own run
// is of build-web/.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './lib/harness.mjs';

const session = h.session();

test('the installed page lists every sample and runs them', async () => {
  const figures = join(h.WEB_DIR, 'figures');
  const listed = JSON.parse(readFileSync(join(figures, 'samples.json'), 'utf8'));
  const files = readdirSync(figures).filter((n) => n.endsWith('.txt')).sort();
  assert.deepEqual([...listed].sort(), files, 'samples.json lists the figures the package holds');
  assert.ok(listed.includes('cube.txt'));

  await session.withPage({}, async (page) => {
    const buttons = await page.$$eval('#samples button', (all) => all.map((b) => b.textContent));
    assert.deepEqual(buttons, listed, 'a button for every sample');
    await page.evaluate(() => [...document.querySelectorAll('#samples button')].find((b) => b.textContent === 'cube.txt').click());
    await page.click('#start');
    await h.firstFrame(page);
    assert.equal(await page.evaluate(() => window.kvirl.status), null, 'the run goes on');
  });

  // A sample named in the address, turned by a key script and ended by
  // it: the picture and the status of kvirl-record's run of the same.
  const dir = h.tempDir();
  h.copySamples(dir, ['globe.txt']);
  const reference = h.record(dir, ['globe.txt'], { keys: 'QQWWWE', frames: 30 });
  await session.withPage({ parameters: { figures: ['globe.txt'], keys: 'QQWWWE', frames: 30, start: true } }, async (page) => {
    assert.equal(await h.waitForStatus(page), reference.status);
    const shown = await h.screen(page);
    assert.ok(shown.some((v) => v !== 0), 'the page shows nothing');
    assert.ok(shown.equals(reference.indices), 'the page drew other than kvirl-record');
  });
});
