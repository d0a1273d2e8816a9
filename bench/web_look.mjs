// The page's frame rate with the monitor look off and on, under a CPU
// slowed four times (Chromium's CPU throttling), with the globe and the
// 2100-point figure turning (keys QQWWWE) on a canvas of four rows a page
// row (a 1280 x 900 window at scale 2), headless without a graphics card.
//
//   KVIRL_WEB_DIR=build-web KVIRL_RECORD=build-ci/kvirl-record KVIRL_SOURCE_DIR=. \
//     NODE_PATH=tests/web/node_modules node bench/web_look.mjs
//
// For each look, three rounds of 5 s after 2 s of warm-up; the frames the
// page showed per second (window.kvirl.frame), the median round.
import { test } from 'node:test';

const h = await import('../tests/web/lib/harness.mjs');
const session = h.session();
const SECONDS = 5, ROUNDS = 3;

test('the frame rate of the monitor look under a 4x slower CPU', async () => {
  const rates = {};
  for (const look of ['plain', 'monitor']) {
    const beforeLoad = (page) => page.evaluateOnNewDocument((l) => localStorage.setItem('kvirl-look', l), look);
    const options = { parameters: { figures: ['globe.txt', 'big2100.txt'], keys: 'QQWWWE', start: true },
                      viewport: { width: 1280, height: 900, scale: 2 }, beforeLoad };
    rates[look] = await session.withPage(options, async (page) => {
      const client = await page.target().createCDPSession();
      await client.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      await h.frameReached(page, 10, 60000);
      await new Promise((r) => setTimeout(r, 2000));
      const rounds = [];
      for (let i = 0; i < ROUNDS; ++i) {
        const a = await page.evaluate(() => window.kvirl.frame);
        await new Promise((r) => setTimeout(r, SECONDS * 1000));
        const b = await page.evaluate(() => window.kvirl.frame);
        rounds.push((b - a) / SECONDS);
      }
      const shown = await page.$eval('#stage', (e) => e.classList.contains('monitor-look'));
      rounds.sort((x, y) => x - y);
      return { fps: rounds[1], rounds, shown };
    });
  }
  for (const [look, r] of Object.entries(rates)) {
    console.log(`${look}: ${r.fps.toFixed(1)} frames/s (rounds ${r.rounds.map((x) => x.toFixed(1)).join(', ')}; look shown ${r.shown})`);
  }
});
