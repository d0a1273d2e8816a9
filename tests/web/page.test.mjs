// The page itself: it loads and runs with nothing but its own server
// (every other request refused), under a sub-path too, without errors in
// the browser's log; the picture is 4:3 and within the window on a phone
// and on a desktop (screenshots kept as artifacts); the picture it saves
// is kvirl-record's 4:3 PNG; full screen; figures dropped onto the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './lib/harness.mjs';
import { decodePng } from './lib/png.mjs';

const PALETTE = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];
const SCENE = { figures: ['globe.txt', 'cube.txt', 'axes.txt'], keys: 'QQWWWE', frames: 50 };

const session = h.session();

function reference(options = {}) {
  const dir = h.tempDir();
  h.copySamples(dir, SCENE.figures);
  return h.record(dir, SCENE.figures, { keys: SCENE.keys, frames: SCENE.frames, ...options });
}

test('under a sub-path, with nothing but its own server, the page loads and runs', async () => {
  const sub = await h.serve(h.WEB_DIR, '/some/sub path/kvirl/');
  try {
    const requested = [];
    const beforeLoad = (page) => page.on('request', (r) => requested.push(r.url()));
    await session.withPage({ server: sub, parameters: { ...SCENE, start: true }, beforeLoad }, async (page) => {
      assert.equal(await h.waitForStatus(page), 0);
      assert.ok((await h.screen(page)).equals(reference().indices));
    });
    assert.ok(requested.length > 0);
    const base = new URL(sub.url).href;
    for (const url of requested) assert.ok(url.startsWith(base) || url.startsWith('data:') || url.startsWith('blob:'), url);
  } finally {
    await sub.close();
  }
});

const VIEWPORTS = [
  { name: 'phone', width: 390, height: 844, scale: 3 },
  { name: 'phone on its side', width: 844, height: 390, scale: 3 },
  { name: 'desktop', width: 1920, height: 1080, scale: 1 },
];

for (const v of VIEWPORTS) {
  test(`at ${v.width} x ${v.height} (${v.name}) the picture is 4:3, sharp and within the window`, async () => {
    await session.withPage({ viewport: v, parameters: { ...SCENE, start: true } }, async (page) => {
      assert.equal(await h.waitForStatus(page), 0);
      await page.screenshot({ path: h.artifact(`page-${v.width}x${v.height}.png`) });
      const layout = await page.evaluate(() => {
        const c = document.getElementById('screen').getBoundingClientRect();
        const k = document.getElementById('keypad').getBoundingClientRect();
        const button = document.querySelector('#keypad button').getBoundingClientRect();
        const start = document.getElementById('start').getBoundingClientRect();
        const canvas = document.getElementById('screen');
        return {
          x: c.x, y: c.y, w: c.width, h: c.height,
          store: [canvas.width, canvas.height],
          keypadBottom: k.bottom, keypadRight: k.right, buttonHeight: button.height, startBottom: start.bottom,
          pageHeight: document.scrollingElement.scrollTop + document.scrollingElement.clientHeight,
          scrollWidth: document.scrollingElement.scrollWidth,
        };
      });
      assert.ok(Math.abs(layout.w * 3 - layout.h * 4) <= 4, `picture ${layout.w} x ${layout.h} is not 4:3`);
      assert.ok(layout.x >= 0 && layout.y >= 0, 'picture starts inside the window');
      assert.ok(layout.x + layout.w <= v.width && layout.y + layout.h <= v.height, 'picture ends inside the window');
      assert.ok(layout.scrollWidth <= v.width, 'nothing sticks out sideways');
      // Sharp: the canvas holds the page blown up by whole multiples, which
      // the browser then scales by at most the square root of 2 either way.
      assert.equal(layout.store[0] % 640, 0);
      assert.equal(layout.store[1] % 350, 0);
      for (const [stored, shown] of [[layout.store[0], layout.w * v.scale], [layout.store[1], layout.h * v.scale]]) {
        assert.ok(stored / shown <= Math.SQRT2 && shown / stored <= Math.SQRT2, `${stored} pixels shown as ${shown}`);
      }
      if (v.name === 'phone') {
        assert.ok(layout.w >= v.width * 0.9, `picture ${layout.w} wide on a ${v.width} screen`);
        assert.ok(layout.keypadBottom <= v.height, 'the keypad is on the first screen');
        assert.ok(layout.startBottom <= v.height, 'Start is on the first screen');
        assert.ok(layout.buttonHeight >= 36, 'keys large enough to touch');
      } else if (v.name === 'phone on its side') {
        assert.ok(layout.h >= v.height * 0.9, `picture only ${layout.h} high on a ${v.height} screen`);
        assert.ok(layout.keypadBottom <= v.height && layout.keypadRight <= v.width, 'the keypad is on the first screen');
        assert.ok(layout.startBottom <= v.height, 'Start is on the first screen');
        assert.ok(layout.buttonHeight >= 26, `keys ${layout.buttonHeight} px high`);
      } else {
        assert.ok(layout.h >= v.height * 0.8, `picture only ${layout.h} high`);
      }
    });
  });
}

// The console's text is never below 11 px: on a phone its 80 columns
// scroll sideways, inside the console, and the page itself does not.
test('on a phone the console keeps 11 px text and scrolls its 80 columns sideways', async () => {
  await session.withPage({ viewport: { width: 390, height: 844, scale: 3 }, parameters: { start: true } }, async (page) => {
    assert.equal(await h.waitForStatus(page), 0);
    const fit = await page.evaluate(() => {
      const c = document.getElementById('console');
      const longest = Math.max(...window.kvirl.console().split('\n').map((l) => l.length));
      return {
        font: parseFloat(getComputedStyle(c).fontSize), longest,
        scrolls: c.scrollWidth > c.clientWidth, overflowX: getComputedStyle(c).overflowX,
        pageWidth: document.scrollingElement.scrollWidth,
      };
    });
    assert.ok(fit.font >= 11, `console text ${fit.font} px`);
    assert.ok(fit.longest > 60, 'the usage text has long lines');
    assert.ok(fit.scrolls && fit.overflowX === 'auto', 'the console scrolls sideways');
    assert.ok(fit.pageWidth <= 390, 'the page does not');
  });
});

// The status line has a line of its own: what it says never moves the keys.
test('the status line never moves the keypad, and the address note shows the keys readably', async () => {
  await session.withPage({ viewport: { width: 390, height: 844, scale: 3 }, parameters: { figures: ['cube.txt'], keys: 'QQ\\w203;\\.W\\x31', frames: 20 } }, async (page) => {
    const keypadTop = () => page.$eval('#keypad', (k) => k.getBoundingClientRect().top);
    const before = await keypadTop();
    for (const text of ['', 'Exit status 255 (a fatal error) and a good deal more text than the line holds on a phone']) {
      await page.$eval('#status', (e, t) => { e.textContent = t; }, text);
      assert.equal(await keypadTop(), before, `status "${text}" moved the keypad`);
    }
    await page.click('#start');
    assert.equal(await h.waitForStatus(page), 0);
    assert.equal(await keypadTop(), before);
    // Once page-more.js is here (after the first frame): the keys in
    // groups with their times, never the script's escapes.
    await page.waitForFunction(() => /keys Q/.test(document.getElementById('script').textContent));
    const note = await page.$eval('#script', (e) => e.textContent);
    assert.match(note, /with the keys Q Q at once, W 1 after 3\.4 s; the page takes no keys/);
    assert.doesNotMatch(note, /\\/);
  });
});

// Start clears the picture of the run before: nothing of it stays on the
// screen while the next run starts.
test('Start again clears the previous picture', async () => {
  await session.withPage({ parameters: { figures: ['globe.txt'], keys: 'QWE', frames: 10, start: true } }, async (page) => {
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).some((v) => v !== 0));
    // The next run is the usage text: no picture at all.
    await page.click('#chosen .remove');
    await page.click('#start');
    assert.equal(await h.waitForStatus(page), 0);
    assert.ok((await h.screen(page)).every((v) => v === 0), 'the old picture is still there');
  });
});

test('the page offers every sample figure the tree ships', async () => {
  const shipped = readdirSync(join(h.SOURCE_DIR, 'figures')).filter((n) => n.endsWith('.txt')).sort();
  await session.withPage({}, async (page) => {
    const offered = await page.$$eval('#samples button', (b) => b.map((e) => e.textContent));
    assert.deepEqual([...offered].sort(), shipped);
    for (const name of ['duck.txt', 'house.txt', 'truck.txt']) assert.ok(offered.includes(name), name);
  });
});

test('the help panel shows the keys and the figure format', async () => {
  await session.withPage({}, async (page) => {
    assert.ok(await page.$$eval('#help', (e) => e.every((h) => h.hidden)), 'help shown before it is asked for');
    await page.click('#help-button');
    await page.waitForSelector('#help:not([hidden])', { timeout: 5000 });
    const help = await page.$eval('#help', (e) => ({ hidden: e.hidden, text: e.textContent, link: e.querySelector('a[href="#figure-format"]') !== null }));
    assert.equal(help.hidden, false);
    assert.match(help.text, /faster.*Q.*W.*E/s);
    assert.match(help.text, /Shift\+F12/);
    assert.ok(help.link, 'no link to the figure format');
    assert.ok(await page.$('#figure-format'));
    await page.click('#help-close');
    assert.equal(await page.$eval('#help', (e) => e.hidden), true);
  });
});

test('save picture: the 640 x 480 PNG of kvirl-record --aspect', async () => {
  const downloads = h.tempDir();
  const beforeLoad = async (page) => {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  };
  await session.withPage({ parameters: { ...SCENE, start: true }, beforeLoad }, async (page) => {
    assert.equal(await h.waitForStatus(page), 0);
    await page.click('#save');
    // The download is complete once the file is there under its own name
    // and reads as a whole PNG.
    const file = join(downloads, 'kvirl-0001.png');
    let saved = null;
    for (let i = 0; i < 200 && !saved; ++i) {
      await new Promise((r) => setTimeout(r, 50));
      try {
        if (existsSync(file) && !readdirSync(downloads).some((n) => n.endsWith('.crdownload'))) saved = decodePng(readFileSync(file));
      } catch {
        saved = null;
      }
    }
    assert.ok(saved, `downloads: ${readdirSync(downloads)}`);
    assert.equal(saved.width, 640);
    assert.equal(saved.height, 480);
    const expected = reference({ aspect: true }).image;
    assert.equal(expected.height, 480);
    const indices = Buffer.alloc(640 * 480);
    for (let i = 0; i < indices.length; ++i) {
      const o = i * saved.channels;
      const rgb = saved.pixels[o] << 16 | saved.pixels[o + 1] << 8 | saved.pixels[o + 2];
      indices[i] = PALETTE.indexOf(rgb);
    }
    assert.ok(indices.equals(expected.indices));
  });
});

test('full screen shows the picture alone, 4:3 on the whole screen', async () => {
  await session.withPage({ viewport: { width: 1000, height: 600 }, parameters: { ...SCENE, start: true } }, async (page) => {
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: 5000 });
    const r = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      return { w: c.width, h: c.height, vw: innerWidth, vh: innerHeight };
    });
    assert.ok(Math.abs(r.w * 3 - r.h * 4) <= 4);
    assert.ok(Math.abs(r.h - r.vh) <= 1 || Math.abs(r.w - r.vw) <= 1, 'as large as the screen');
    await page.evaluate(() => document.exitFullscreen());
    assert.equal(await h.waitForStatus(page), 0);
  });
});

test('figure files dropped onto the page are chosen in order', async () => {
  await session.withPage({ parameters: { frames: 3 } }, async (page) => {
    const records = Array.from({ length: 2200 }, (_, i) => `${i % 100},${i % 77},0,${1 + (i % 15)}`).join('\n');
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['0,0,0,0\n90,90,0,14\n'], 'first.txt'));
      transfer.items.add(new File([text], 'second.txt'));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        document.body.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    }, records);
    const chosen = await page.$$eval('#chosen li span', (items) => items.map((i) => i.textContent));
    assert.deepEqual(chosen, ['first.txt', 'second.txt']);
    await page.click('#start');
    assert.equal(await h.waitForStatus(page), 0);
    const dir = h.tempDir();
    writeFileSync(join(dir, 'first.txt'), '0,0,0,0\n90,90,0,14\n');
    writeFileSync(join(dir, 'second.txt'), records);
    const expected = h.record(dir, ['first.txt', 'second.txt'], { frames: 3 });
    assert.equal(await h.consoleText(page), expected.stdout);
    assert.ok((await h.screen(page)).equals(expected.indices));
  });
});

// A hidden tab runs nothing: the program sleeps until the tab is shown
// again, then goes on from where it was.
test('a hidden tab stops the program until it is shown again', async () => {
  const beforeLoad = (page) => page.evaluateOnNewDocument(() => {
    window.testHidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.testHidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (window.testHidden ? 'hidden' : 'visible') });
  });
  await session.withPage({ parameters: { figures: ['cube.txt'], keys: 'QQWWWE', start: true }, beforeLoad }, async (page) => {
    await h.firstFrame(page, 30000);
    const setHidden = (hidden) => page.evaluate((value) => {
      window.testHidden = value;
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await h.passes(3);
    const still = await h.screen(page);
    await h.passes(20);
    assert.ok(still.equals(await h.screen(page)), 'the picture went on turning while hidden');
    await setHidden(false);
    await page.waitForFunction((before) => window.kvirl.screen().some((v, i) => v !== before[i]), { timeout: 5000, polling: 20 }, Array.from(still));
    await page.keyboard.press('Escape');
    assert.equal(await h.waitForStatus(page, 5000), 0);
  });
});
