// Recording a GIF on the page (the record button, Shift+F12): the file
// downloads as kvirl-NNNN.gif, a looping 640 x 480 GIF held 3, 3, 4
// hundredths of a second a frame in turn, and its frames are every second
// frame of kvirl-record --aspect for the same figures and keys, from the
// pass at which the recording began.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';

import * as h from './lib/harness.mjs';
import { decodeGif } from './lib/gif.mjs';

const session = h.session();
const SCENE = { figures: ['cube.txt', 'pyramid.txt'], keys: 'QQWWWEE\\.\\.2\\.\\.\\.2ZZ', frames: 180 };

// The reference: every frame of kvirl-record's run of the scene.
function referenceFrames() {
  const dir = h.tempDir();
  h.copySamples(dir, SCENE.figures);
  const gif = join(dir, 'reference.gif');
  const run = h.record(dir, SCENE.figures, { keys: SCENE.keys, frames: SCENE.frames, aspect: true, gif });
  assert.equal(run.status, 0, run.stderr);
  return decodeGif(readFileSync(gif)).frames;
}

// The recording is reference frames first, first + 2, first + 4 ...: the
// first index found, or a message.
function placeIn(recorded, reference) {
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  for (let first = 0; first + 2 * (recorded.length - 1) < reference.length; ++first) {
    if (recorded.every((f, i) => same(f.rgb, reference[first + 2 * i].rgb))) return first;
  }
  return -1;
}

test('record button and Shift+F12: every second frame of kvirl-record\'s run, held 3, 3, 4', async () => {
  const reference = referenceFrames();
  assert.equal(reference.length, SCENE.frames);
  await session.withPage({ parameters: { ...SCENE, start: true } }, async (page) => {
    const folder = await h.allowDownloads(page);
    await h.frameReached(page, 20);
    await page.click('#record');
    await page.waitForFunction(() => document.getElementById('record').getAttribute('aria-pressed') === 'true', { polling: 5 });
    await h.frameReached(page, 70);
    await page.click('#record');
    await page.waitForFunction(() => document.getElementById('record').getAttribute('aria-pressed') === 'false', { polling: 5 });
    // The second by Shift+F12; the program's end (pass 180) ends it.
    await page.keyboard.down('Shift');
    await page.keyboard.press('F12');
    await page.keyboard.up('Shift');
    assert.equal(await h.waitForStatus(page), 0);

    let previousEnd = -1;
    for (const name of ['kvirl-0001.gif', 'kvirl-0002.gif']) {
      const bytes = await h.downloaded(folder, name, decodeGif);
      assert.ok(bytes, `${name} was not downloaded`);
      const gif = decodeGif(bytes);
      assert.equal(gif.width, 640);
      assert.equal(gif.height, 480);
      assert.equal(gif.loops, 0, 'loops forever');
      assert.ok(gif.frames.length >= 10, `${name}: only ${gif.frames.length} frames`);
      assert.deepEqual(gif.frames.map((f) => f.delay), gif.frames.map((_, i) => [3, 3, 4][i % 3]));
      const first = placeIn(gif.frames, reference);
      assert.ok(first >= 0, `${name}: its frames are not every second frame of kvirl-record's run`);
      assert.ok(first > previousEnd, `${name} starts at frame ${first + 1}, before the previous recording ended`);
      previousEnd = first + 2 * (gif.frames.length - 1);
      assert.ok(!gif.frames[0].rgb.every((v, i) => v === gif.frames.at(-1).rgb[i]), `${name}: the figures did not turn`);
    }
    // The program's end saved the second one: its last frame is one of the last passes.
    assert.ok(previousEnd >= SCENE.frames - 3, `the second recording ends at frame ${previousEnd + 1}`);
    assert.match(await page.$eval('#status', (e) => e.textContent), /Exit status 0/);
  });
});
