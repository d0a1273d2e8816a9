// The web page's frame against the native frame, in one run on one machine.
//
//   node bench/web_bench.mjs NATIVE_US FIGURES_DIR PAGE_DIR [PAGE_DIR...]
//
// NATIVE_US is kvirl-bench's frame/large in microseconds; FIGURES_DIR holds
// the large scene's figures (kvirl-bench --write-figures: torus.txt,
// spiral.txt, knot.txt). Each PAGE_DIR is a built page (build-web/, and
// for comparison a build with every function instrumented for ASYNCIFY).
// In each, headless Chromium runs the three figures turning (keys QQWWWE)
// twice: back to back (every wait of the page cut to a bare yield to the
// browser, as kvirl-bench draws its frames one after the other) and at
// the page's own 60 Hz, where every frame starts after 16 ms of the
// browser doing other things. It reports:
//   frame  the program's own time between two keyboard checks, as the web
//          host measures it: the frame as kvirl-bench's frame/large times
//          it natively (flip, clear, turn, project, draw, show);
//   pass   everything a pass costs the browser's main thread, from the
//          wake-up to the next wait: ASYNCIFY's rewind, the frame, the
//          scan-out and the canvas drawing.
// The first seconds (the browser's compiler tiers) are left out. Each
// measurement is made REPETITIONS times (default 3) and the fastest is
// reported, as kvirl-bench's summary does. The server isolates the page
// (COOP and COEP), which gives performance.now() its fine resolution. On
// a busy machine, taskset in front of bench/web_bench.sh keeps it all on
// a few processors.
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';

const [nativeArg, figuresDir, ...pageDirs] = process.argv.slice(2);
if (!nativeArg || !figuresDir || pageDirs.length === 0) {
  console.error('usage: node bench/web_bench.mjs NATIVE_US FIGURES_DIR PAGE_DIR...');
  process.exit(2);
}
process.env.KVIRL_WEB_DIR = resolve(pageDirs[0]);
const h = await import('../tests/web/lib/harness.mjs');

// Passes and warm-up of each mode.
const MODES = {
  'back to back': { frames: 4000, warmUpMs: 1000, backToBack: true },
  '60 Hz': { frames: Number(process.env.KVIRL_WEB_BENCH_FRAMES || 600), warmUpMs: 2000, backToBack: false },
};
const REPETITIONS = Number(process.env.KVIRL_WEB_BENCH_REPETITIONS || 3);
const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
const SITE_FILES = ['index.html', 'page.css', 'page.js', 'kvirl.js', 'kvirl.wasm', 'figures'];

function siteBytes(dir) {
  let total = 0;
  const walk = (p) => {
    const s = statSync(p);
    if (s.isDirectory()) for (const n of readdirSync(p)) walk(join(p, n));
    else total += s.size;
  };
  for (const f of SITE_FILES) walk(join(dir, f));
  return total;
}

// Wraps the program's factory before the page uses it: the page's wait
// and present calls are timed (back to back: every wait is a bare yield),
// and the module is kept for its frame times.
function instrument(backToBack) {
  const stats = { busyMs: 0, presentMs: 0, passes: 0, wokeAt: 0 };
  window.benchStats = stats;
  let real;
  Object.defineProperty(window, 'createKvirl', {
    configurable: true,
    set(v) { real = v; },
    get() {
      return (options) => {
        const page = options.kvirlPage;
        const wait = page.wait;
        const present = page.present;
        page.present = (...args) => {
          const t = performance.now();
          present(...args);
          stats.presentMs += performance.now() - t;
        };
        page.wait = (ms, wake) => {
          if (stats.wokeAt) {
            stats.busyMs += performance.now() - stats.wokeAt;
            stats.passes += 1;
          }
          wait(backToBack ? 0 : ms, () => {
            stats.wokeAt = performance.now();
            wake();
          });
        };
        return real(options).then((module) => {
          window.benchModule = module;
          return module;
        });
      };
    },
  });
}

async function snapshot(page) {
  return page.evaluate(() => {
    const m = window.benchModule;
    const at = m._web_frame_times() / 8;
    return {
      frameMs: m.HEAPF64[at], frames: m.HEAPF64[at + 1],
      busyMs: window.benchStats.busyMs, presentMs: window.benchStats.presentMs, passes: window.benchStats.passes,
    };
  });
}

async function measure(browser, dir, mode) {
  const server = await h.serve(resolve(dir), '/', ISOLATED);
  try {
    const page = await h.openPage(browser, server.origin);
    await page.evaluateOnNewDocument(instrument, mode.backToBack);
    await h.load(page, h.address(server.url, { keys: 'QQWWWE', frames: mode.frames }));
    await h.uploadFiles(page, ['torus.txt', 'spiral.txt', 'knot.txt'].map((n) => join(figuresDir, n)));
    const isolated = await page.evaluate(() => crossOriginIsolated);
    await page.click('#start');
    await page.waitForFunction(() => window.benchModule, { timeout: 20000 });
    await new Promise((r) => setTimeout(r, mode.warmUpMs));
    const first = await snapshot(page);
    await page.waitForFunction(() => window.kvirl.status !== null, { timeout: mode.frames * 100 + 60000, polling: 100 });
    const last = await snapshot(page);
    if (page.problems.length) throw new Error(page.problems.join('\n'));
    await page.close();
    const frames = last.frames - first.frames;
    const passes = last.passes - first.passes;
    return {
      isolated,
      frames,
      frameUs: ((last.frameMs - first.frameMs) / frames) * 1000,
      passUs: ((last.busyMs - first.busyMs) / passes) * 1000,
      presentUs: ((last.presentMs - first.presentMs) / passes) * 1000,
      bytes: siteBytes(dir),
      wasmBytes: statSync(join(dir, 'kvirl.wasm')).size,
    };
  } finally {
    await server.close();
  }
}

const browser = await h.launch();
const results = [];
try {
  for (const [name, mode] of Object.entries(MODES)) {
    for (const dir of pageDirs) {
      let best = null;
      for (let i = 0; i < REPETITIONS; ++i) {
        const r = await measure(browser, dir, mode);
        if (!best || r.frameUs < best.frameUs) best = r;
      }
      results.push({ dir, mode: name, ...best });
    }
  }
} finally {
  await browser.close();
}

const native = Number(nativeArg);
const f = (x) => x.toFixed(1);
console.log(`large scene (three figures of 2100 points, keys QQWWWE), microseconds per frame or pass, the fastest of ${REPETITIONS}:`);
console.log('| page | passes | frame | frame / native (<= 1.5) | pass | of it canvas drawing |');
console.log('|---|---|---:|---:|---:|---:|');
for (const r of results) {
  const ratio = r.frameUs / native;
  console.log(`| ${r.dir} | ${r.mode} | ${f(r.frameUs)} | ${ratio.toFixed(2)}${r.mode === 'back to back' ? (ratio <= 1.5 ? ' met' : ' MISSED') : ''} | ${f(r.passUs)} | ${f(r.presentUs)} |`);
}
console.log(`| native kvirl-bench frame/large | back to back | ${f(native)} | 1.00 | | |`);
console.log();
for (const dir of pageDirs) {
  const r = results.find((x) => x.dir === dir);
  console.log(`${dir}: ${r.bytes} bytes in the site's files (${(r.bytes / 1048576).toFixed(2)} MB, target < 1 MB), kvirl.wasm ${r.wasmBytes}`);
}
if (pageDirs.length > 1) {
  for (const mode of Object.keys(MODES)) {
    const [ours, all] = pageDirs.map((d) => results.find((x) => x.dir === d && x.mode === mode));
    console.log(`ASYNCIFY on every function instead of the keyboard check's path, ${mode}: frame ${f(all.frameUs)} against ${f(ours.frameUs)} (x${(all.frameUs / ours.frameUs).toFixed(2)})`);
  }
}
if (results.some((r) => !r.isolated)) console.log('note: the page was not cross-origin isolated; performance.now() was coarse');
