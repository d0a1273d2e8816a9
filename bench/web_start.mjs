// How soon the web page shows its first frame, how large the page is as a
// server sends it, and what a 10-second GIF recording costs.
//
//   node bench/web_start.mjs PAGE_DIR
//
// The page is served gzip-compressed (level 6, what web servers use by
// default) from 127.0.0.1, and every load is made in a fresh browser
// context (no cache, no service worker). The first frame is the page's
// performance mark "kvirl-first-frame" (set when the first frame is shown,
// counted from the start of the navigation), for the address
// ?figure=cube.txt&start=1:
//   throttled  a slow mobile link as Chromium's DevTools emulate it: 150 ms
//              round trip, 1.6 Mbit/s down, 0.75 Mbit/s up, and the
//              processor slowed down 4 times;
//   loopback   the same loads without any throttling.
// Each is the median of RUNS loads (KVIRL_WEB_START_RUNS, default 5).
// The core page is every byte the first frame needs, as sent: index.html,
// page.css, page.js, kvirl.js, kvirl.wasm and the figure.
// The recording: three samples turning for 600 passes (10 s at 60 Hz)
// recorded with the record button; its size, its frames, and what a pass
// costs the main thread while it records and while it does not.
import { statSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { serveGzip } from './gzip_server.mjs';

const pageDir = process.argv[2];
if (!pageDir) {
  console.error('usage: node bench/web_start.mjs PAGE_DIR');
  process.exit(2);
}
process.env.KVIRL_WEB_DIR = resolve(pageDir);
const h = await import('../tests/web/lib/harness.mjs');

const RUNS = Number(process.env.KVIRL_WEB_START_RUNS || 5);
const CORE = ['index.html', 'page.css', 'page.js', 'kvirl.js', 'kvirl.wasm', 'figures/cube.txt'];
// The static server (gzip_server.mjs).
const base = resolve(pageDir);
const server = await serveGzip(base);
const { origin, body } = server;

const browser = await h.launch();

// One load in a fresh context: milliseconds from the navigation's start
// to the first frame, and what was asked for before it: every request the
// browser sent before the first frame (the favicon too), with the bytes
// that came for it over the wire (headers and the gzip-compressed body).
async function firstFrame(throttled) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    const requests = new Map();  // requestId -> { url, sent (wall ms), bytes, body }
    cdp.on('Network.requestWillBeSent', (e) => requests.set(e.requestId, { url: e.request.url, sent: e.wallTime * 1000, bytes: null, body: 0 }));
    cdp.on('Network.dataReceived', (e) => { const r = requests.get(e.requestId); if (r) r.body += e.encodedDataLength; });
    cdp.on('Network.loadingFinished', (e) => { const r = requests.get(e.requestId); if (r) r.bytes = e.encodedDataLength; });
    cdp.on('Network.loadingFailed', (e) => { const r = requests.get(e.requestId); if (r) r.bytes = 0; });
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    if (throttled) {
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8,
      });
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    }
    await page.goto(`${origin}/?figure=cube.txt&start=1`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => performance.getEntriesByName('kvirl-first-frame').length > 0, { timeout: 60000, polling: 10 });
    const { at, wall } = await page.evaluate(() => {
      const mark = performance.getEntriesByName('kvirl-first-frame')[0].startTime;
      return { at: mark, wall: performance.timeOrigin + mark };
    });
    const before = [...requests.values()].filter((r) => r.sent < wall && !r.url.startsWith('data:'));
    const deadline = Date.now() + 20000;
    while (before.some((r) => r.bytes === null) && Date.now() < deadline) await new Promise((done) => setTimeout(done, 50));
    return { at, before: before.map((r) => ({ file: new URL(r.url).pathname.slice(1) || 'index.html', bytes: r.bytes ?? 0 })) };
  } finally {
    await context.close();
  }
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// What a pass costs the main thread (wake-up to the next wait), and the recording.
async function recording() {
  // The browser's own context: downloads are set for it.
  const page = await browser.newPage();
  try {
    const folder = h.tempDir();
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.evaluateOnNewDocument(() => {
      const stats = { on: { ms: 0, n: 0 }, off: { ms: 0, n: 0 }, wokeAt: 0, recording: false };
      window.benchStats = stats;
      let real;
      Object.defineProperty(window, 'createKvirl', {
        configurable: true,
        set(v) { real = v; },
        get() {
          return (options) => {
            const host = options.kvirlPage;
            const wait = host.wait, recordingChanged = host.recording;
            host.recording = (on) => { stats.recording = Boolean(on); recordingChanged(on); };
            host.wait = (ms, wake) => {
              if (stats.wokeAt) {
                const bucket = stats.recording ? stats.on : stats.off;
                bucket.ms += performance.now() - stats.wokeAt;
                bucket.n += 1;
              }
              wait(ms, () => { stats.wokeAt = performance.now(); wake(); });
            };
            return real(options);
          };
        },
      });
    });
    await page.goto(`${origin}/?figure=globe.txt&figure=cube.txt&figure=axes.txt&keys=QQWWWE&start=1`);
    await h.frameReached(page, 60);
    const startFrame = await page.evaluate(() => window.kvirl.frame);
    await page.click('#record');
    const started = Date.now();
    await h.frameReached(page, startFrame + 600, 60000);
    await page.click('#record');
    const { decodeGif } = await import('../tests/web/lib/gif.mjs');
    const bytes = await h.downloaded(folder, 'kvirl-0001.gif', decodeGif, 30000);
    const wall = (Date.now() - started) / 1000;
    const stats = await page.evaluate(() => window.benchStats);
    if (!bytes) throw new Error('the recording was not downloaded');
    return { bytes, frames: decodeGif(bytes).frames.length, wall, stats };
  } finally {
    await page.close();
  }
}

// Warm-up: the browser's own start-up is not the page's.
await firstFrame(false);
const throttled = [], loopback = [];
let asked = null;  // what the last throttled load asked for before its first frame
for (let i = 0; i < RUNS; ++i) {
  const t = await firstFrame(true);
  throttled.push(t.at);
  asked = t.before;
  loopback.push((await firstFrame(false)).at);
}
const core = CORE.map((f) => ({ file: f, raw: statSync(join(base, f)).size, gzip: body(join(base, f)).bytes.length }));
const coreGzip = core.reduce((s, f) => s + f.gzip, 0);
const ms = (v) => `${Math.round(v)} ms`;
console.log(`first frame, 150 ms RTT, 1.6 Mbit/s, CPU / 4: median ${ms(median(throttled))} (runs: ${throttled.map(ms).join(', ')})`);
console.log(`first frame, loopback:                       median ${ms(median(loopback))} (runs: ${loopback.map(ms).join(', ')})`);
console.log(`core page as sent (gzip -6): ${(coreGzip / 1024).toFixed(1)} KB`);
for (const f of core) console.log(`  ${f.file.padEnd(18)} ${String(f.raw).padStart(7)} B  gzip ${String(f.gzip).padStart(6)} B`);
const askedBytes = asked.reduce((s, r) => s + r.bytes, 0);
console.log(`asked for before the first frame (throttled): ${asked.length} requests, ${askedBytes} B = ${(askedBytes / 1024).toFixed(1)} KB over the wire (headers and gzip bodies)`);
for (const r of asked) console.log(`  ${r.file.padEnd(24)} ${String(r.bytes).padStart(6)} B`);
const rec = process.env.KVIRL_WEB_START_NO_RECORDING ? null : await recording();
await browser.close();
await server.close();
if (rec) {
  const per = (b) => (b.n ? (b.ms / b.n).toFixed(2) : '-');
  console.log(`10-second recording: ${(rec.bytes.length / 1024).toFixed(0)} KB, ${rec.frames} frames (${(rec.bytes.length / rec.frames / 1024).toFixed(1)} KB a frame), saved ${rec.wall.toFixed(1)} s after it began`);
  console.log(`  a pass on the main thread: ${per(rec.stats.on)} ms while recording (${rec.stats.on.n} passes), ${per(rec.stats.off)} ms otherwise (${rec.stats.off.n} passes)`);
}
