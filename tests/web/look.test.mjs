// The page's monitor look (the look button): off at first; on, the
// picture's rows at the gaps between page rows are darker than those in
// the middle and the hues stay; remembered after a reload; off again, the
// picture is the plain one pixel for pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './lib/harness.mjs';

const session = h.session();

// The canvas's pixels, its size and the page rows' multiple.
function picture(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { width: c.width, height: c.height, ky: c.height / 350, data: Array.from(data) };
  });
}

// Sum of red, green and blue over canvas row y.
function rowLight(p, y) {
  let sum = 0;
  for (let i = y * p.width * 4; i < (y + 1) * p.width * 4; i += 4) sum += p.data[i] + p.data[i + 1] + p.data[i + 2];
  return sum;
}

test('the monitor look: scan lines, hues kept, remembered, plain again', async () => {
  const options = { parameters: { figures: ['cube.txt'], start: true }, viewport: { width: 1280, height: 900, scale: 2 } };
  await session.withPage(options, async (page) => {
    await h.frameReached(page, 5);  // no keys: the cube stands still
    assert.equal(await page.$eval('#look', (b) => b.getAttribute('aria-pressed')), 'false');
    const plain = await picture(page);
    assert.ok(plain.ky >= 2, `the canvas has ${plain.ky} rows a page row`);
    await page.click('#look');
    assert.equal(await page.$eval('#look', (b) => b.getAttribute('aria-pressed')), 'true');
    const looked = await picture(page);
    let darker = 0, lighter = 0, rows = 0;
    for (let r = 0; r < 350; ++r) {
      const middle = r * looked.ky + Math.floor(looked.ky / 2);
      if (rowLight(plain, middle) === 0) continue;
      ++rows;
      if (rowLight(looked, r * looked.ky) < rowLight(looked, middle)) ++darker;
    }
    assert.ok(rows > 50 && darker === rows, `${darker} of ${rows} lit page rows darker at their gap`);
    // Hues: a pixel lit in the plain picture keeps its colour's proportions.
    for (let i = 0; i < plain.data.length; i += 4) {
      const [r, g, b] = plain.data.slice(i, i + 3);
      if (r + g + b === 0) continue;
      const [r2, g2, b2] = looked.data.slice(i, i + 3);
      const k = (r2 + g2 + b2) / (r + g + b);
      for (const [a, a2] of [[r, r2], [g, g2], [b, b2]]) {
        if (Math.abs(a * k - a2) > 12) lighter++;
      }
    }
    assert.ok(lighter < plain.data.length / 4 / 200, `${lighter} channels off their hue`);

    await page.reload();
    await h.frameReached(page, 5);
    assert.equal(await page.$eval('#look', (b) => b.getAttribute('aria-pressed')), 'true', 'not remembered');
    await page.click('#look');
    const again = await picture(page);
    assert.deepEqual(again.data, plain.data, 'off again, the picture is not the plain one');
    assert.equal(await page.evaluate(() => localStorage.getItem('kvirl-look')), 'plain');
  });
});
