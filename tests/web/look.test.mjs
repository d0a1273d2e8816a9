// The page's monitor look (the look toggle): off at first; on, the picture
// on screen has its rows at the gaps between page rows darker than those in
// the middle and its colours keep their hues, while the canvas (what Save
// picture and the recordings take) stays the plain picture; remembered
// after a reload; off again, the screen is the plain picture pixel for
// pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';

const session = h.session();

// The picture as the screen shows it (a screenshot of the canvas's box).
async function onScreen(page) {
  const canvas = await page.$('#screen');
  const png = decodePng(await canvas.screenshot({ type: 'png' }));
  const channels = png.pixels.length / (png.width * png.height);
  const light = (x, y) => {
    const i = (y * png.width + x) * channels;
    return [png.pixels[i], png.pixels[i + 1], png.pixels[i + 2]];
  };
  return { width: png.width, height: png.height, light, pixels: png.pixels };
}

function canvasData(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
}

test('the monitor look: scan lines, hues kept, the canvas plain, remembered, plain again', async () => {
  const options = { parameters: { figures: ['cube.txt'], start: true }, viewport: { width: 1280, height: 900, scale: 2 } };
  await session.withPage(options, async (page) => {
    await h.frameReached(page, 5);  // no keys: the cube stands still
    const pressed = () => page.$eval('#look', (b) => b.getAttribute('aria-pressed'));
    assert.equal(await pressed(), 'false');
    const plain = await onScreen(page);
    const plainCanvas = await canvasData(page);
    await page.click('#look');
    assert.equal(await pressed(), 'true');
    assert.ok(await page.$eval('#stage', (s) => s.classList.contains('monitor-look')), 'the look is not shown');
    await new Promise((r) => setTimeout(r, 300));
    const looked = await onScreen(page);
    assert.equal(looked.height, plain.height);
    const rowHeight = looked.height / 350;
    assert.ok(rowHeight >= 2, `${rowHeight} screen rows a page row`);
    // Screen row y lies at phase ((y + 0.5) / rowHeight) mod 1 of its page
    // row: near 0 or 1 at a gap, near 0.5 in the middle. Compared on the
    // pixels lit in the plain picture, the look's light over the plain
    // light is lower at the gaps than in the middles.
    const sums = { gap: [0, 0], middle: [0, 0] };
    for (let y = 0; y < looked.height; ++y) {
      const phase = ((y + 0.5) / rowHeight) % 1;
      const where = phase < 0.15 || phase > 0.85 ? 'gap' : phase > 0.35 && phase < 0.65 ? 'middle' : null;
      if (!where) continue;
      for (let x = 0; x < looked.width; ++x) {
        const p = plain.light(x, y).reduce((a, b) => a + b, 0);
        if (p < 150) continue;
        sums[where][0] += looked.light(x, y).reduce((a, b) => a + b, 0);
        sums[where][1] += p;
      }
    }
    const gapRatio = sums.gap[0] / sums.gap[1], middleRatio = sums.middle[0] / sums.middle[1];
    assert.ok(sums.gap[1] > 0 && sums.middle[1] > 0, 'nothing lit');
    assert.ok(gapRatio < 0.8 * middleRatio, `light at the gaps ${gapRatio.toFixed(2)}, in the middles ${middleRatio.toFixed(2)}`);
    // Hues: a bright pixel of the plain picture keeps its colour's proportions.
    let checked = 0, off = 0;
    for (let y = 0; y < plain.height; y += 3) {
      for (let x = 0; x < plain.width; x += 3) {
        const [r, g, b] = plain.light(x, y);
        if (r + g + b < 300) continue;
        const [r2, g2, b2] = looked.light(x, y);
        if (r2 + g2 + b2 < 150) continue;  // at a gap: too dark to tell a hue
        const k = (r2 + g2 + b2) / (r + g + b);
        ++checked;
        if ([[r, r2], [g, g2], [b, b2]].some(([a, a2]) => Math.abs(a * k - a2) > 40)) ++off;
      }
    }
    assert.ok(checked > 20 && off <= checked * 0.1, `${off} of ${checked} pixels off their hue`);
    assert.deepEqual(await canvasData(page), plainCanvas, 'the look changed the canvas');

    await page.reload();
    await h.frameReached(page, 5);
    assert.equal(await pressed(), 'true', 'not remembered');
    await page.click('#look');
    assert.equal(await page.evaluate(() => localStorage.getItem('kvirl-look')), 'plain');
    await new Promise((r) => setTimeout(r, 300));
    const again = await onScreen(page);
    assert.ok(Buffer.from(again.pixels).equals(Buffer.from(plain.pixels)), 'off again, the screen is not the plain picture');
  });
});
