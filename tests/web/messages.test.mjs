// What the program says in the page: the usage text, the loader's
// messages for bad own files, the divide error and bad address parameters.
// The console must read as kvirl-record's standard output and standard
// error for the same run (CR LF shown as a line end), and the exit status
// must be the same, on window.kvirl.status and the html element's
// data-status.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, rmSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './lib/harness.mjs';

const session = h.session();

// Opens the page (with the address parameters given), chooses the files
// through the file input, runs prepare (files on disk may change before
// Start), starts, and returns the status and the console's text (the
// page's own errors fail the test there).
async function runInPage({ files = [], parameters = {}, prepare = () => {} }) {
  return session.withPage({ parameters }, async (page) => {
    if (files.length) await h.uploadFiles(page, files);
    prepare();
    await page.click('#start');
    const status = await h.waitForStatus(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.status), String(status));
    return { status, text: await h.consoleText(page) };
  });
}

const RECORDS_3000 = Array.from({ length: 3000 }, (_, i) => `${i % 200 - 100},${(i * 7) % 200 - 100},0,${i % 15 + 1}`).join('\n');

// Each case: the files (name -> bytes) chosen in this order, and what
// happens to them on disk before Start.
const LOADER_CASES = [
  { name: 'an empty file', files: { 'empty.txt': '' }, message: 'Feil filformat' },
  { name: 'a space before a comma', files: { 'space.txt': '10 ,20,30,40\n' }, message: 'Feil filformat' },
  { name: 'a record of three integers after a good one', files: { 'three.txt': '1,2,3,4\n5,6,7\n' }, message: 'Feil filformat' },
  { name: 'a bad second file after a good first', files: { 'good.txt': '0,0,0,0\n50,50,0,14\n', 'bad.txt': 'x' }, message: 'Feil filformat' },
  { name: 'more than 2100 records', files: { 'many.txt': RECORDS_3000 }, message: 'many.txt: For mange punkter' },
  {
    name: 'a fourth and fifth figure',
    files: Object.fromEntries(['a.txt', 'b.txt', 'c.txt', 'd.txt', 'e.txt'].map((n) => [n, '0,0,0,0\n40,40,0,12\n'])),
    message: 'e.txt: Ikke plass til flere figurer',
  },
  {
    name: 'a file that cannot be read any more when the program starts',
    files: { 'gone.txt': '0,0,0,0\n40,40,0,12\n' },
    vanish: ['gone.txt'],
    message: 'Kunne ikke åpne filen',
  },
  { name: 'a name with letters outside ASCII in the warning', files: { 'blåbær ø.txt': RECORDS_3000 }, message: 'blåbær ø.txt: For mange punkter' },
];

for (const c of LOADER_CASES) {
  test(`loader message: ${c.name}`, async () => {
    const dir = h.tempDir();
    const names = Object.keys(c.files);
    for (const n of names) writeFileSync(join(dir, n), c.files[n]);
    const paths = names.map((n) => join(dir, n));
    const page = await runInPage({
      files: paths,
      parameters: { frames: 1 },
      prepare: () => { for (const n of c.vanish || []) rmSync(join(dir, n)); },
    });
    const reference = h.record(dir, names, { frames: 1 });
    assert.ok(reference.stdout.includes(c.message), `kvirl-record says ${JSON.stringify(reference.stdout)}`);
    // The English line kvirl-record adds for a refused file is the tool's,
    // not the program's: the page's console shows what the program said.
    const programsError = reference.stderr.replace(/^kvirl-record: .*\n/gm, '');
    assert.equal(page.text, h.asShown(reference.stdout + programsError));
    assert.equal(page.status, reference.status);
  });
}

test('the usage text when no figure is chosen', async () => {
  const page = await runInPage({});
  const reference = h.record(h.tempDir(), []);
  assert.equal(reference.status, 0);
  assert.equal(page.status, 0);
  assert.equal(page.text, reference.stdout);
  assert.equal(page.text, readFileSync(join(h.SOURCE_DIR, 'tests/fixtures/usage/usage.txt'), 'utf8'));
});

test('the divide error at the first frame', async () => {
  const fixture = join(h.SOURCE_DIR, 'tests/fixtures/record/divide_error.txt');
  const page = await runInPage({ files: [fixture] });
  const dir = h.tempDir();
  copyFileSync(fixture, join(dir, 'divide_error.txt'));
  const reference = h.record(dir, ['divide_error.txt'], { frames: 5 });
  assert.equal(reference.status, 3);
  assert.equal(reference.stderr, 'Divide error\r\n');
  assert.equal(page.status, 3);
  assert.equal(page.text, 'Divide error\n');
});

// The point comes into the eye's band only once it has turned far enough:
// the program has slept a dozen times before the trap ends it.
test('the divide error after the figure has turned', async () => {
  const dir = h.tempDir();
  writeFileSync(join(dir, 'turning.txt'), '0,360,0,0\n0,-360,0,15\n');
  const keys = 'QQQQQQQQQQQQQQQQ';
  const reference = h.record(dir, ['turning.txt'], { keys, frames: 200 });
  assert.equal(reference.status, 3);
  const page = await runInPage({ files: [join(dir, 'turning.txt')], parameters: { keys, frames: 200 } });
  assert.equal(page.status, 3);
  assert.equal(page.text, h.asShown(reference.stdout + reference.stderr));
});

// Bad keys= and frames=: kvirl-record's option messages, named after the
// address parameters, and its status 2.
const OPTION_CASES = [
  { name: 'an unknown escape in keys', keys: 'QQ\\q', frames: 10 },
  { name: 'a backslash at the end of keys', keys: 'Q\\' },
  { name: 'a short \\x in keys', keys: '\\x4' },
  { name: 'frames of 0', frames: '0' },
  { name: 'frames that are not a number', frames: 'ten' },
  { name: 'frames beyond the largest count', frames: '2147483648' },
];

for (const c of OPTION_CASES) {
  test(`address parameter: ${c.name}`, async () => {
    const dir = h.tempDir();
    h.copySamples(dir, ['cube.txt']);
    const reference = h.record(dir, ['cube.txt'], { keys: c.keys, frames: c.frames });
    assert.equal(reference.status, 2);
    const page = await runInPage({ parameters: { figures: ['cube.txt'], keys: c.keys, frames: c.frames } });
    assert.equal(page.status, 2);
    assert.equal(page.text, reference.stderr.replace(/^kvirl-record: --/, 'kvirl: '));
  });
}

test('a figure= that is not a sample is not chosen', async () => {
  await session.withPage({ parameters: { figures: ['../../etc/passwd', 'cube.txt', '/dev/tty'] } }, async (page) => {
    const chosen = await page.$$eval('#chosen li span', (items) => items.map((i) => i.textContent));
    assert.deepEqual(chosen, ['cube.txt']);
    assert.match(await page.$eval('#script', (e) => e.textContent), /left out: \.\.\/\.\.\/etc\/passwd, \/dev\/tty/);
  });
});
