// Accessibility: axe-core (@axe-core/puppeteer, pinned in the lock file)
// finds nothing on the page in the desktop layout and both phone layouts,
// with the help panel open, while a run goes on, and in the embed. The
// picture is an image whose text alternative names the figures; the
// console is a polite live region; the keypad works from the keyboard and
// every control shows where the focus is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AxePuppeteer } from '@axe-core/puppeteer';

import * as h from './lib/harness.mjs';

const session = h.session();

// axe's violations as lines: rule, impact, and the elements.
async function violations(page) {
  const results = await new AxePuppeteer(page).analyze();
  return results.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const LAYOUTS = [
  ['desktop', { width: 1920, height: 1080 }],
  ['phone', { width: 390, height: 844, scale: 3 }],
  ['phone on its side', { width: 844, height: 390, scale: 3 }],
];

for (const [name, viewport] of LAYOUTS) {
  test(`axe-core finds no violation: ${name}, before a run, while it runs, with the help panel open`, async () => {
    await session.withPage({ viewport, parameters: { figures: ['cube.txt', 'globe.txt'], keys: 'QQW' } }, async (page) => {
      assert.deepEqual(await violations(page), [], 'before a run');
      await page.click('#start');
      await h.frameReached(page, 5);
      assert.deepEqual(await violations(page), [], 'while it runs');
      await page.click('#help-button');
      await page.waitForSelector('#help:not([hidden])');
      assert.deepEqual(await violations(page), [], 'with the help panel open');
    });
  });
}

test('axe-core finds no violation in the embed', async () => {
  await session.withPage({ viewport: { width: 640, height: 480 }, parameters: { figures: ['cube.txt'], start: true, embed: true } }, async (page) => {
    await h.frameReached(page, 5);
    assert.deepEqual(await violations(page), []);
  });
});

test('the picture names its figures, the console is a polite live region, the keypad works from the keyboard', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt', 'globe.txt'] } }, async (page) => {
    const label = () => page.$eval('#screen', (c) => `${c.getAttribute('role')}: ${c.getAttribute('aria-label')}`);
    assert.equal(await label(), 'img: The EGA screen: wireframe figures cube.txt and globe.txt');
    assert.deepEqual(await page.$eval('#console', (c) => [c.getAttribute('role'), c.getAttribute('aria-live')]), ['log', 'polite']);
    assert.ok((await page.$eval('meta[name=description]', (m) => m.content)).length > 50, 'a description for search engines');
    await page.click('#start');
    await h.frameReached(page, 3);
    assert.equal(await label(), 'img: The EGA screen: wireframe figures cube.txt and globe.txt turning');
    // While the program runs: Tab moves on from a key of the keypad, Enter
    // and Space press the key that has the focus.
    await page.focus('#keypad button[data-key="3"]');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Escape');
    await page.focus('#keypad button[data-key="Q"]');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Enter');
    await page.focus('#keypad button[data-key="Escape"]');
    await page.keyboard.press(' ');
    assert.equal(await h.waitForStatus(page, 10000), 0);
    assert.equal(await label(), 'img: The EGA screen: wireframe figures cube.txt and globe.txt');
    // The focus shows: an outline of its own on every control.
    await page.keyboard.press('Tab');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, 'none');
  });
});
