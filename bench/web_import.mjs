// The page's model importer against kvirl-import on the same machine:
// the module's size as sent (gzip -9) and, for three of Debian's test
// models, the time from choosing the file to the figure being there (the
// first import of a page includes fetching and compiling the module; the
// second, in the same page, does not), beside the native program's time.
//
//   node bench/web_import.mjs [NATIVE_BUILD]    NATIVE_BUILD: build-ci (default)
//
// The figures must be equal; the bench fails otherwise. Each time is the
// fastest of three runs.
import { readFileSync, copyFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, resolve, basename } from 'node:path';
import { spawnSync } from 'node:child_process';

process.env.KVIRL_WEB_DIR = resolve(process.env.KVIRL_WEB_DIR || 'build-web');
const native = resolve(process.argv[2] || 'build-ci');
const h = await import('../tests/web/lib/harness.mjs');
const MODELS = '/usr/share/assimp/models';
const CASES = ['OFF/Wuson.off', 'PLY/Wuson.ply', 'glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb'];
const RUNS = 3;

for (const f of ['import/kvirl-import.wasm', 'import/kvirl-import.js', 'import/import_worker.js', 'import/model_import.js']) {
  const bytes = readFileSync(join(process.env.KVIRL_WEB_DIR, f));
  console.log(`${f}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzipped`);
}

const server = await h.serve();
const browser = await h.launch();
try {
  for (const model of CASES) {
    const dir = h.tempDir();
    const path = join(dir, basename(model));
    copyFileSync(join(MODELS, model), path);
    let nativeBest = Infinity, figure = null;
    for (let r = 0; r < RUNS; ++r) {
      const t = performance.now();
      const run = spawnSync(join(native, 'kvirl-import'), ['--', basename(model)], { cwd: dir });
      nativeBest = Math.min(nativeBest, performance.now() - t);
      figure = run.stdout;
      if (run.status !== 0 || figure.length === 0) throw new Error(`${model}: kvirl-import wrote no figure`);
    }
    let first = Infinity, second = Infinity;
    for (let r = 0; r < RUNS; ++r) {
      const page = await h.openPage(browser, server.origin);
      await h.load(page, server.url);
      const times = await page.evaluate(async (name, bytes) => {
        const file = new File([new Uint8Array(bytes)], name);
        const input = document.getElementById('files');
        const transfer = new DataTransfer();
        transfer.items.add(file);
        const t0 = performance.now();
        input.files = transfer.files;
        input.dispatchEvent(new Event('change'));
        while (document.querySelectorAll('#chosen li').length < 1) await new Promise((d) => setTimeout(d, 5));
        const t1 = performance.now();
        const again = await window.kvirlModelImport.figures([file]);
        const t2 = performance.now();
        return { first: t1 - t0, second: t2 - t1, figure: Array.from(again[0].bytes) };
      }, basename(model), Array.from(readFileSync(path)));
      if (!Buffer.from(times.figure).equals(figure)) throw new Error(`${model}: the page's figure differs from kvirl-import's`);
      first = Math.min(first, times.first);
      second = Math.min(second, times.second);
      await page.close();
    }
    const size = readFileSync(path).length;
    console.log(`${model} (${size} bytes): kvirl-import ${nativeBest.toFixed(0)} ms; page ${first.toFixed(0)} ms first, ${second.toFixed(0)} ms again`);
  }
} finally {
  await browser.close();
  await server.close();
}
