// Save SVG on the page (the svg button, Ctrl+F12): the lines of the page
// on display download as kvirl-NNNN.svg, byte for byte what kvirl-record
// --svg writes of the same still picture, and again after the program
// has ended.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';

import * as h from './lib/harness.mjs';

const session = h.session();

test('Save SVG and Ctrl+F12: kvirl-record\'s SVG of the same frame', async () => {
  const dir = h.tempDir();
  h.copySamples(dir, ['cube.txt', 'axes.txt', 'stars.txt']);
  const svg = join(dir, 'reference.svg');
  const run = h.record(dir, ['cube.txt', 'axes.txt', 'stars.txt'], { frames: 3, svg });
  assert.equal(run.status, 0, run.stderr);
  const reference = readFileSync(svg);
  await session.withPage({ parameters: { figures: ['cube.txt', 'axes.txt', 'stars.txt'], start: true } }, async (page) => {
    const folder = await h.allowDownloads(page);
    await h.frameReached(page, 5);  // no keys: the figures stand still
    await page.click('#svg');
    await page.keyboard.down('Control');
    await page.keyboard.press('F12');
    await page.keyboard.up('Control');
    for (const name of ['kvirl-0001.svg', 'kvirl-0002.svg']) {
      const bytes = await h.downloaded(folder, name);
      assert.ok(bytes, `${name} was not downloaded`);
      assert.ok(Buffer.from(bytes).equals(reference), `${name} is not kvirl-record's SVG`);
    }
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page), 0);
    await page.click('#svg');  // after the end: the last picture's lines
    const after = await h.downloaded(folder, 'kvirl-0003.svg');
    assert.ok(after && Buffer.from(after).equals(reference), 'kvirl-0003.svg, after the end, is not kvirl-record\'s SVG');
  });
});
