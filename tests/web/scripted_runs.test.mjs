// Scripted runs: the page with figure=, keys= and frames= runs exactly as
// kvirl-record does with --frames and --keys. For each scene the page's
// screen (window.kvirl.screen(), the colour indices on display) must equal,
// byte for byte, the frame of kvirl-record's PNG, and the console and the
// exit status must be kvirl-record's standard output and status.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './lib/harness.mjs';
import * as figures from './lib/figures.mjs';

const session = h.session();

// Where the first difference is, for a message that helps.
function firstDifference(a, b) {
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return `pixel (${i % h.PAGE_WIDTH}, ${Math.floor(i / h.PAGE_WIDTH)}): page ${a[i]}, kvirl-record ${b[i]}`;
  }
  return 'none';
}

const LARGE = { 'torus.txt': figures.torus, 'spiral.txt': figures.spiralSphere, 'knot.txt': figures.knotWithStars };

// Runs the scene in the page and in kvirl-record and compares them.
// samples come through figure=, own (large figures) through the file input.
async function compare({ samples = [], own = [], keys, frames }) {
  const dir = h.tempDir();
  h.copySamples(dir, samples);
  for (const n of own) writeFileSync(join(dir, n), LARGE[n]());
  const reference = h.record(dir, [...samples, ...own], { keys, frames });
  assert.ok(reference.indices, `kvirl-record wrote no frame (status ${reference.status}): ${reference.stderr}`);

  await session.withPage({ parameters: { figures: samples, keys, frames, start: own.length === 0 } }, async (page) => {
    if (own.length) {
      await h.uploadFiles(page, own.map((n) => join(dir, n)));
      await page.click('#start');
    }
    const status = await h.waitForStatus(page);
    const shown = await h.screen(page);
    assert.equal(status, reference.status);
    assert.equal(await h.consoleText(page), h.asShown(reference.stdout + reference.stderr));
    assert.equal(shown.length, h.PAGE_WIDTH * h.PAGE_HEIGHT);
    assert.ok(shown.some((v) => v !== 0), 'the page shows nothing');
    assert.ok(shown.equals(reference.indices), `first difference at ${firstDifference(shown, reference.indices)}`);
  });
}

const SCENES = [
  { name: 'the cube turning about three axes', samples: ['cube.txt'], keys: 'QQWWWE', frames: 40 },
  {
    name: 'three figures with digits, reversals, stops and every escape of the script',
    samples: ['cube.txt', 'pyramid.txt', 'axes.txt'],
    keys: 'qqqWWe\\.\\.1Z\\.\\.X2\\x43\\.3\\0aS\\.D\\\\V2B\\.n1',
    frames: 60,
  },
  {
    name: 'the largest sample with its warning, among two others',
    samples: ['globe.txt', 'big2100.txt', 'stars.txt'],
    keys: 'QWWEEE\\.\\.2',
    frames: 30,
  },
  { name: 'three large figures of 2100 points, chosen as own files', own: ['torus.txt', 'spiral.txt', 'knot.txt'], keys: 'QQWWWE3\\.Z', frames: 30 },
  { name: 'a script that ends with Escape before its last frame', samples: ['pyramid.txt'], keys: 'QQ\\.\\.\\eWW', frames: 50 },
  { name: 'waits written as \\wN; among keys', samples: ['cube.txt', 'globe.txt'], keys: 'QQ\\w40;WW\\w2;1E\\.\\w30;Z', frames: 100 },
  { name: 'the same figure three times, out of step', samples: ['cube.txt', 'cube.txt', 'cube.txt'], keys: 'QW1\\.\\.WE2\\.\\.\\.Z', frames: 25 },
];

for (const scene of SCENES) {
  test(scene.name, () => compare(scene));
}
