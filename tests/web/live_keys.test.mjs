// Keys from the page while the program runs: typed keys and the on-screen
// keypad reach the program, Escape ends it with status 0, and keys typed
// while it is not running (before Start, after its end, during a scripted
// run) do nothing to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import * as h from './lib/harness.mjs';

const session = h.session();

// Whether the picture changes: turning() waits up to 5 s for a change (a
// busy machine may run the page slowly), stands() watches 15 passes.
async function turning(page) {
  const before = await h.screen(page);
  for (const end = Date.now() + 5000; Date.now() < end;) {
    await h.passes(2);
    if (!before.equals(await h.screen(page))) return true;
  }
  return false;
}

async function stands(page) {
  const before = await h.screen(page);
  await h.passes(15);
  return before.equals(await h.screen(page));
}

test('typed q and w turn the picture; Escape ends with status 0', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt'], start: true } }, async (page) => {
    await h.firstFrame(page);
    assert.ok(await stands(page), 'the speeds start at 0');
    await page.keyboard.press('q');
    await page.keyboard.press('w');
    assert.equal(await turning(page), true);
    assert.equal(await page.evaluate(() => window.kvirl.status), null);
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.status), '0');
  });
});

test('Tab and Space are the program\'s while it runs: the focus stays and the page does not move', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt'], start: true } }, async (page) => {
    await h.firstFrame(page);
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.equal(await focused(), 'screen');
    await page.keyboard.press('Tab');
    await page.keyboard.press(' ');
    await page.keyboard.press('ArrowDown');
    await h.passes(4);
    assert.equal(await focused(), 'screen');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
  });
});

test('the keypad\'s buttons act as the keys', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt', 'pyramid.txt'], start: true } }, async (page) => {
    await h.firstFrame(page);
    const press = (key) => page.click(`#keypad button[data-key="${key}"]`);
    await press('Q');
    assert.equal(await turning(page), true, 'Q: faster about x');
    await press('V');
    await h.passes(3);
    assert.ok(await stands(page), 'V: x stopped');
    await press('E');
    await press('1');
    await press('2');
    await h.passes(3);
    assert.ok(await stands(page), '1 and 2: both figures stand');
    await press('2');
    assert.equal(await turning(page), true, '2: figure 2 turns again');
    await press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
  });
});

test('keys typed before Start and after the end do nothing to the program', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt'] } }, async (page) => {
    for (const k of ['q', 'q', 'w', 'e', 'Escape']) await page.keyboard.press(k);
    assert.equal(await page.$eval('#keypad button[data-key="Q"]', (b) => b.disabled), true);
    await page.click('#start');
    await h.firstFrame(page);
    assert.ok(await stands(page), 'no key typed before Start reached the program');
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
    const last = await h.screen(page);
    for (const k of ['q', 'w', 'Escape']) await page.keyboard.press(k);
    await h.passes(6);
    assert.equal(await page.evaluate(() => window.kvirl.status), 0);
    assert.ok(last.equals(await h.screen(page)), 'the last frame stays on display');

    // Start again: a new run from the start, speeds at 0.
    await page.click('#start');
    assert.equal(await page.evaluate(() => window.kvirl.status), null);
    await h.firstFrame(page);
    assert.ok(await stands(page));
    await page.keyboard.press('w');
    assert.equal(await turning(page), true, 'the new run takes keys');
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
  });
});

test('Start again during a run replaces it', async () => {
  await session.withPage({ parameters: { figures: ['cube.txt'], start: true } }, async (page) => {
    await h.firstFrame(page);
    await page.keyboard.press('q');
    assert.equal(await turning(page), true);
    await page.click('#start');
    await h.firstFrame(page);
    await h.passes(3);
    assert.ok(await stands(page), 'the new run starts at rest');
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
  });
});

test('a scripted run takes no keys from the page', async () => {
  const dir = h.tempDir();
  h.copySamples(dir, ['cube.txt']);
  const keys = 'QW\\.\\.E';
  const frames = 45;
  const reference = h.record(dir, ['cube.txt'], { keys, frames });
  await session.withPage({ parameters: { figures: ['cube.txt'], keys, frames, start: true } }, async (page) => {
    await h.firstFrame(page);
    for (const k of ['a', 's', 'd', 'z', 'Escape']) await page.keyboard.press(k);
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).equals(reference.indices));
  });
});
