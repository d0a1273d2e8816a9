// Models given to the page: imported there by the importer's own wasm
// module in a Web Worker, the figure byte for byte what kvirl-import of the
// native build writes for the same file; malformed models give the
// desktop program's one console line and leave the page working; a visit
// without a model never fetches the importer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join, basename, dirname } from 'node:path';
import { spawnSync } from 'node:child_process';

import * as h from './lib/harness.mjs';

const session = h.session();
const MODELS = '/usr/share/assimp/models';
const IMPORT = process.env.KVIRL_IMPORT || join(dirname(h.RECORD), 'kvirl-import');
const IMPORT_LINE = /^kvirl-import: /;

// kvirl-import of the native build on the files in dir: its figure (on
// standard output, a whole figure of records when it succeeded) and its
// standard error.
function desktopImport(dir, model) {
  const run = spawnSync(IMPORT, ['--', model], { cwd: dir, encoding: 'buffer' });
  if (run.status === 0) assert.match(run.stdout.toString('latin1'), /^(-?\d+,-?\d+,-?\d+,\d+\n)+$/);
  return { status: run.status, figure: run.stdout, stderr: run.stderr.toString('utf8') };
}

// Copies the files into a fresh folder under their own names.
function copied(paths) {
  const dir = h.tempDir();
  for (const p of paths) copyFileSync(p, join(dir, basename(p)));
  return { dir, paths: paths.map((p) => join(dir, basename(p))) };
}

// Opens the page with console errors of the importer collected apart
// (every other error still fails the test), runs body.
function withImportPage(body, parameters = {}) {
  return session.withPage({ parameters }, async (page) => {
    const lines = [];
    page.on('console', (m) => { if (m.type() === 'error' && IMPORT_LINE.test(m.text())) lines.push(m.text()); });
    const result = await body(page, lines);
    for (let i = page.problems.length; i-- > 0;) {
      if (page.problems[i].startsWith('console error: kvirl-import: ')) page.problems.splice(i, 1);
    }
    return result;
  });
}

// Drops a file of these bytes onto the page, as a file manager does.
async function dropFile(page, name, bytes) {
  await page.evaluate((n, b) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(b)], n));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, name, Array.from(bytes));
}

async function choose(page, paths) {
  const input = await page.$('#files');
  await input.uploadFile(...paths);
}

async function pageFigures(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#chosen li').length >= n, { timeout: 60000 }, count);
  const figures = await page.evaluate(async () => (await window.kvirl.figures()).map((b) => Array.from(b)));
  return figures.map((b) => Buffer.from(b));
}

// Debian's test models of the importer's formats: the model, then the
// files it reads beside it.
const MODEL_CASES = [
  ['OBJ with its materials', ['OBJ/spider.obj', 'OBJ/spider.mtl']],
  ['STL, binary', ['STL/Spider_binary.stl']],
  ['PLY, simplified to fit', ['PLY/Wuson.ply']],
  ['OFF', ['OFF/Wuson.off']],
  ['glTF 2 binary', ['glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb']],
  ['glTF 2 with an external buffer', ['glTF2/BoxTextured-glTF/BoxTextured.gltf', 'glTF2/BoxTextured-glTF/BoxTextured0.bin']],
  ['Collada', ['Collada/duck.dae']],
  ['3DS', ['3DS/fels.3ds']],
];

for (const [name, files] of MODEL_CASES) {
  test(`the page's figure is kvirl-import's: ${name}`, async () => {
    const { dir, paths } = copied(files.map((f) => join(MODELS, f)));
    const desktop = desktopImport(dir, basename(paths[0]));
    assert.equal(desktop.status, 0, desktop.stderr);
    const large = readFileSync(paths[0]).length >= 1 << 20;
    const figures = await withImportPage(async (page, lines) => {
      // What the status line says meanwhile.
      await page.evaluate(() => {
        window.statusTexts = [];
        const line = document.getElementById('status');
        new MutationObserver(() => window.statusTexts.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
      });
      await choose(page, paths);
      const result = await pageFigures(page, 1);
      assert.deepEqual(lines, []);
      const texts = await page.evaluate(() => window.statusTexts);
      // A large model shows its progress, and the status line is as before afterwards.
      if (large) assert.ok(texts.some((t) => t.startsWith(`Importing ${basename(paths[0])}`)), JSON.stringify(texts));
      assert.equal(await page.$eval('#status', (e) => e.textContent), 'Ready');
      return result;
    });
    assert.equal(figures.length, 1);
    assert.ok(figures[0].equals(desktop.figure), `${name}: the page's figure differs from kvirl-import's`);
  });
}

test('a glTF chosen without its buffer asks for it, and the buffer chosen next completes it', async () => {
  const { dir, paths } = copied([join(MODELS, 'glTF2/BoxTextured-glTF/BoxTextured.gltf'),
    join(MODELS, 'glTF2/BoxTextured-glTF/BoxTextured0.bin')]);
  const desktop = desktopImport(dir, 'BoxTextured.gltf');
  const figures = await withImportPage(async (page, lines) => {
    await choose(page, [paths[0]]);
    await page.waitForFunction(() => /BoxTextured0\.bin/.test(document.getElementById('status').textContent), { timeout: 30000 });
    assert.equal(lines.length, 1);
    assert.match(lines[0], /^kvirl-import: BoxTextured\.gltf: needs BoxTextured0\.bin/);
    await choose(page, [paths[1]]);
    return pageFigures(page, 1);
  });
  assert.ok(figures[0].equals(desktop.figure));
});

test('a model without a model\'s extension is told by its content; figures and models keep their order', async () => {
  const dir = h.tempDir();
  copyFileSync(join(MODELS, 'OFF/Cube.off'), join(dir, 'Cube.off'));
  copyFileSync(join(MODELS, 'OFF/Cube.off'), join(dir, 'cube-model'));
  copyFileSync(join(h.SOURCE_DIR, 'figures/pyramid.txt'), join(dir, 'pyramid.txt'));
  const desktop = desktopImport(dir, 'Cube.off');
  const figures = await withImportPage(async (page, lines) => {
    await choose(page, [join(dir, 'pyramid.txt'), join(dir, 'cube-model')]);
    const result = await pageFigures(page, 2);
    assert.deepEqual(lines, []);
    return result;
  });
  assert.ok(figures[0].equals(readFileSync(join(dir, 'pyramid.txt'))));
  assert.ok(figures[1].equals(desktop.figure));
});

// Malformed models: the desktop program's line in the browser's console,
// the status line and the page's console, nothing chosen, and a sample
// still runs afterwards. The first is dropped onto the page, the others
// chosen.
const BAD_CASES = [
  ['a truncated glTF', 'box.gltf', () => readFileSync(join(MODELS, 'glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf')).subarray(0, 900)],
  ['an OFF header that lies', 'lies.off', () => Buffer.from('OFF\n90000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n')],
  ['random bytes named .obj', 'noise.obj', () => Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 251))],
  ['random bytes named .stl', 'noise.stl', () => Buffer.from(Array.from({ length: 333 }, (_, i) => (i * 131 + 7) % 256))],
];

for (const [name, file, bytes] of BAD_CASES) {
  test(`a malformed model: ${name}`, async () => {
    const dir = h.tempDir();
    writeFileSync(join(dir, file), bytes());
    const desktop = desktopImport(dir, file);
    assert.equal(desktop.status, 1);
    const expected = desktop.stderr.trimEnd();
    assert.match(expected, new RegExp(`^kvirl-import: ([^\\n]*${file.replace('.', '\\.')})`));
    await withImportPage(async (page, lines) => {
      if (name === BAD_CASES[0][0]) await dropFile(page, file, bytes());
      else await choose(page, [join(dir, file)]);
      for (let i = 0; i < 1200 && lines.length === 0; ++i) await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual(lines, [expected]);
      assert.equal(await page.$eval('#status', (e) => e.textContent), expected);
      assert.ok((await h.consoleText(page)).split('\n').includes(expected), await h.consoleText(page));
      assert.equal(await page.$$eval('#chosen li', (l) => l.length), 0);
      // The page still runs a sample.
      await page.click('#samples button');
      await page.click('#start');
      await h.firstFrame(page);
    });
  });
}

test('a reader that traps ends its worker alone: the page imports the next model and runs a sample', async () => {
  const dir = h.tempDir();
  // Nested arrays deeper than any stack: the glTF reader's JSON parser recurses into them.
  const depth = 200000;
  writeFileSync(join(dir, 'deep.gltf'), `{"asset":{"version":"2.0"},"x":${'['.repeat(depth)}${']'.repeat(depth)}}`);
  copyFileSync(join(MODELS, 'OFF/Cube.off'), join(dir, 'Cube.off'));
  const desktop = desktopImport(dir, 'Cube.off');
  await withImportPage(async (page, lines) => {
    await choose(page, [join(dir, 'deep.gltf')]);
    for (let i = 0; i < 1200 && lines.length === 0; ++i) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(lines, ['kvirl-import: deep.gltf: the model could not be read (the reader crashed: stack overflow)']);
    await choose(page, [join(dir, 'Cube.off')]);
    const figures = await pageFigures(page, 1);
    assert.ok(figures[0].equals(desktop.figure));
    await page.click('#start');
    await h.firstFrame(page);
  });
});

test('an import that takes too long ends its worker alone; the next import works', async () => {
  const { dir, paths } = copied([join(MODELS, 'OFF/Cube.off')]);
  const desktop = desktopImport(dir, 'Cube.off');
  await withImportPage(async (page, lines) => {
    await choose(page, [join(dir, 'Cube.off')]);
    await pageFigures(page, 1);
    const [slow, next] = await page.evaluate(async (bytes) => {
      const file = new File([new Uint8Array(bytes)], 'Cube.off');
      const importer = window.kvirlModelImport;
      const a = await importer.figures([file], { timeLimitSeconds: 0.001 });
      const b = await importer.figures([file]);
      return [a.length, Array.from(b[0].bytes)];
    }, Array.from(readFileSync(paths[0])));
    assert.equal(slow, 0);
    assert.ok(Buffer.from(next).equals(desktop.figure));
    assert.deepEqual(lines, ['kvirl-import: Cube.off: the model could not be read (it took longer than 0.001 s)']);
  });
});

test('a glTF buffer chosen alone stays an own file, as before', async () => {
  const { paths } = copied([join(MODELS, 'glTF2/BoxTextured-glTF/BoxTextured0.bin')]);
  const figures = await withImportPage(async (page, lines) => {
    await choose(page, paths);
    const result = await pageFigures(page, 1);
    assert.deepEqual(lines, []);
    return result;
  });
  assert.ok(figures[0].equals(readFileSync(paths[0])));
});

test('a visit without a model does not fetch the importer', async () => {
  const requested = [];
  await session.withPage({
    parameters: { figures: ['cube.txt'], frames: 30, start: true },
    // The page's service worker (registered by the tests before) would
    // answer from its cache, where no request of the page is seen.
    beforeLoad: async (page) => {
      await page.setBypassServiceWorker(true);
      page.on('request', (r) => requested.push(new URL(r.url()).pathname));
    },
  }, async (page) => {
    await h.waitForStatus(page);
    const dir = h.tempDir();
    copyFileSync(join(h.SOURCE_DIR, 'figures/stars.txt'), join(dir, 'stars.txt'));
    await choose(page, [join(dir, 'stars.txt')]);
    await page.waitForFunction(() => document.querySelectorAll('#chosen li').length >= 2);
  });
  assert.ok(requested.some((p) => p.endsWith('/kvirl.wasm')));
  assert.deepEqual(requested.filter((p) => p.includes('import')), []);
  assert.ok(existsSync(join(h.WEB_DIR, 'import/kvirl-import.wasm')));
});

// The desktop's bad models (tests/fixtures/import: a file, or a folder of
// the model and the files it names): the page refuses each with the
// desktop's own line (once three of them came out as figures, and two as
// a bare library text: "vector", "allocator<T>::allocate(size_t n) 'n'
// exceeds maximum supported size"). The memory limit is the page's own
// (the module's largest memory). Where the readers stand apart the page
// still refuses, in its own words (see docs/web.md):
const PAGE_APART = {
  // A read past the mesh's vertices: on the desktop a SIGSEGV; in the page
  // the read stays inside the module's memory, and the check of the mesh
  // that follows refuses it.
  'gltf2-line-loop-past-vertices.gltf': /^Mesh "meshes\[0\]" has no faces$/,
};
const FIXTURES = join(process.env.KVIRL_SOURCE_DIR || join(dirname(h.RECORD), '..'), 'tests/fixtures/import');
test('the desktop\'s bad models: the page refuses each in the desktop\'s words', async () => {
  const { readdirSync, statSync } = await import('node:fs');
  const cases = [];
  for (const entry of readdirSync(FIXTURES).sort()) {
    if (entry === 'README.md') continue;
    const path = join(FIXTURES, entry);
    if (statSync(path).isDirectory()) {
      const files = readdirSync(path).sort();
      cases.push({ model: files.find((f) => /\.(gltf|glb)$/.test(f)), paths: files.map((f) => join(path, f)), entry });
    } else {
      cases.push({ model: entry, paths: [path], entry });
    }
  }
  assert.ok(cases.length >= 13);
  const limit = (line) => line.replace(/its memory limit of \d+ MB/, 'its memory limit of N MB');
  await withImportPage(async (page, lines) => {
    for (const c of cases) {
      const { dir, paths } = copied(c.paths);
      const desktop = desktopImport(dir, c.model);
      assert.equal(desktop.status, 1, c.entry);
      lines.length = 0;
      await choose(page, paths);
      for (let i = 0; i < 1200 && lines.length === 0; ++i) await new Promise((r) => setTimeout(r, 50));
      assert.equal(lines.length, 1, `${c.entry}: ${lines}`);
      assert.equal(await page.$$eval('#chosen li', (l) => l.length), 0, `${c.entry}: imported as a figure`);
      const prefix = `kvirl-import: ${c.model}: `;
      assert.ok(lines[0].startsWith(prefix), lines[0]);
      if (PAGE_APART[c.entry]) {
        assert.match(lines[0].slice(prefix.length), PAGE_APART[c.entry], c.entry);
      } else {
        assert.equal(limit(lines[0]), limit(desktop.stderr.trimEnd()), c.entry);
      }
    }
  });
});
