// Lighthouse (bench/package.json pins 12.2.3) on the web page as a web
// server sends it (gzip, from 127.0.0.1), on its mobile defaults, with
// Debian's chromium: the scores of performance, accessibility, best
// practices and SEO for the page and for the embed, and what each audit
// that did not pass says.
//
//   node bench/lighthouse.mjs PAGE_DIR [RUNS]
//
// Each address is audited RUNS times (default 3), in a fresh headless
// browser each time; the scores printed are the medians, the runs beside.
// The embed asks not to be indexed, so its SEO score is not one to keep.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

import { serveGzip } from './gzip_server.mjs';

const pageDir = process.argv[2];
if (!pageDir) {
  console.error('usage: node bench/lighthouse.mjs PAGE_DIR [RUNS]');
  process.exit(2);
}
const RUNS = Number(process.argv[3] || 3);
const here = dirname(fileURLToPath(import.meta.url));
const LIGHTHOUSE = join(here, 'node_modules', 'lighthouse', 'cli', 'index.js');
const CHROMIUM = process.env.KVIRL_CHROMIUM || '/usr/bin/chromium';
const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];

const server = await serveGzip(pageDir);
const ADDRESSES = [
  ['page', `${server.origin}/?figure=cube.txt&start=1`],
  ['embed', `${server.origin}/?figure=cube.txt&start=1&embed=1`],
];

// Lighthouse as a child process (not spawnSync: this process serves the page).
function lighthouse(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [LIGHTHOUSE, ...args], { env: { ...process.env, CHROME_PATH: CHROMIUM } });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('close', (status) => resolve({ status, stderr }));
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const work = mkdtempSync(join(tmpdir(), 'kvirl-lighthouse-'));
try {
  for (const [name, url] of ADDRESSES) {
    const scores = Object.fromEntries(CATEGORIES.map((c) => [c, []]));
    const failing = new Set();
    for (let i = 0; i < RUNS; ++i) {
      const out = join(work, `${name}-${i}.json`);
      const flags = ['--headless=new', '--no-first-run', '--disable-gpu', `--user-data-dir=${join(work, `profile-${name}-${i}`)}`];
      if (process.getuid?.() === 0) flags.push('--no-sandbox');
      const run = await lighthouse([url, '--quiet', '--output=json', `--output-path=${out}`,
        `--only-categories=${CATEGORIES.join(',')}`, `--chrome-flags=${flags.join(' ')}`]);
      if (run.status !== 0) throw new Error(`lighthouse ${url}: status ${run.status}\n${run.stderr}`);
      const report = JSON.parse(readFileSync(out, 'utf8'));
      for (const c of CATEGORIES) {
        scores[c].push(Math.round(report.categories[c].score * 100));
        for (const ref of report.categories[c].auditRefs) {
          const audit = report.audits[ref.id];
          if (ref.weight > 0 && audit.score !== null && audit.score < 1) failing.add(`${c}: ${ref.id} (${audit.displayValue || audit.score})`);
        }
      }
      if (i === 0) {
        const m = (id) => report.audits[id]?.displayValue;
        console.log(`${name}: first contentful paint ${m('first-contentful-paint')}, largest contentful paint ${m('largest-contentful-paint')}, total blocking time ${m('total-blocking-time')}, speed index ${m('speed-index')}`);
      }
    }
    console.log(`${name} (${url.replace(server.origin, '')}): ` + CATEGORIES.map((c) => `${c} ${median(scores[c])} (${scores[c].join(', ')})`).join(', '));
    for (const f of failing) console.log(`  below 1: ${f}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
  await server.close();
}
