// The page's side of the model importer, loaded by page.js only when the
// user gives it a file that is not a figure (.txt): it tells models from
// figures (by extension, then by content), fetches and compiles
// kvirl-import.wasm once, and imports each model in a Web Worker of its
// own (import_worker.js) with a time limit. A worker that traps, runs out
// of memory or out of time ends alone; the page gets one console line,
// "kvirl-import: MODEL: ...", as the desktop program writes it, and goes on.
//
// window.kvirlModelImport.figures(files, { progress }) takes File objects
// in the order chosen and resolves to the same list with every model
// replaced by its figure, { name: 'STEM.txt', bytes: Uint8Array }, and
// companion files (a glTF's buffers, an OBJ's materials) that went to a
// model left out; models
// that cannot be imported are left out too. progress(text) tells what is
// happening while a large model is imported ('' when done); failed(line)
// hears every line of a failure, after the browser's console;
// timeLimitSeconds bounds each import (60 s).
'use strict';

(() => {
  const base = new URL('.', document.currentScript.src);
  const MODEL_EXTENSIONS = ['obj', 'stl', 'ply', 'off', 'gltf', 'glb', 'dae', '3ds'];
  // Files a model may read beside itself: buffers, materials, textures.
  const COMPANION_EXTENSIONS = ['bin', 'mtl', 'png', 'jpg', 'jpeg', 'ktx2', 'webp'];
  const TIME_LIMIT_SECONDS = 60;
  const PROGRESS_BYTES = 1 << 20;  // models from this size show their progress

  const extension = (name) => {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  };

  // A model's format by its first bytes, for files whose name says nothing.
  function sniff(head) {
    const text = new TextDecoder('latin1').decode(head);
    if (text.startsWith('glTF')) return 'glb';
    if (/^\s*\{[\s\S]*"asset"\s*:/.test(text)) return 'gltf';
    if (/^ply\r?\n/.test(text)) return 'ply';
    if (/^\s*[CN4ST]{0,4}OFF[\s\d]/.test(text)) return 'off';
    if (/^\s*solid\s[\s\S]*facet\s/.test(text)) return 'stl';
    if (/^\s*<\?xml[\s\S]*<COLLADA/.test(text) || /^\s*<COLLADA/.test(text)) return 'dae';
    if (head.length >= 6 && head[0] === 0x4D && head[1] === 0x4D) return '3ds';
    if (/^(\s*(#[^\n]*|(v|vn|vt|f|o|g|mtllib|usemtl|s)\s[^\n]*)\n)+/.test(text) && /(^|\n)\s*v\s/.test(text)) return 'obj';
    return null;
  }

  let compiled = null;  // promise of kvirl-import.wasm, compiled once
  function importModule() {
    if (!compiled) {
      compiled = fetch(new URL('kvirl-import.wasm', base)).then((r) => {
        if (!r.ok) throw new Error(`kvirl-import.wasm: ${r.status}`);
        return r.arrayBuffer();
      }).then((bytes) => WebAssembly.compile(bytes));
      compiled.catch(() => { compiled = null; });  // a later model tries again
    }
    return compiled;
  }

  // The buffers a glTF reads beside itself (those that are not data: URIs),
  // or [] when the text is not JSON. Its images it only names: the figure
  // needs none of them.
  async function gltfReferences(file) {
    try {
      const json = JSON.parse(await file.text());
      const uris = (Array.isArray(json.buffers) ? json.buffers : [])
        .map((b) => b && b.uri).filter((u) => typeof u === 'string' && !u.startsWith('data:'));
      return uris.map((u) => decodeURIComponent(u));
    } catch (e) {
      return [];
    }
  }

  // Runs one import in a worker of its own; resolves to the figure's bytes,
  // or to null after one console line.
  function runImport(model, files, progress, failed, limit) {
    return new Promise((resolve) => {
      const worker = new Worker(new URL('import_worker.js', base));
      const started = performance.now();
      const large = files.some((f) => f.bytes.length >= PROGRESS_BYTES);
      let ticker = null;
      const finish = (figure, line) => {
        clearTimeout(timer);
        clearInterval(ticker);
        worker.terminate();
        if (large) progress('');
        if (line) {
          console.error(line);
          failed(line);
        }
        resolve(figure);
      };
      const timer = setTimeout(() => finish(null,
        `kvirl-import: ${model}: the model could not be read (it took longer than ${limit} s)`),
        limit * 1000);
      if (large) {
        const tell = () => progress(`Importing ${model}\u2026 ${Math.round((performance.now() - started) / 1000)} s`);
        tell();
        ticker = setInterval(tell, 500);
      }
      worker.onmessage = (e) => {
        if (e.data.progress) return;
        if (e.data.figure) finish(e.data.figure, null);
        else finish(null, e.data.error);
      };
      worker.onerror = (e) => {
        e.preventDefault();
        finish(null, `kvirl-import: ${model}: the model could not be read (the reader crashed: ${e.message})`);
      };
      importModule().then((module) => {
        worker.postMessage({ module, files, model, options: [] });
      }, (e) => finish(null, `kvirl-import: ${model}: the importer could not be loaded (${e.message})`));
    });
  }

  const pending = new Map();  // glTF name -> { file, needs }: waiting for its other files

  async function figures(files, { progress = () => {}, failed = () => {}, timeLimitSeconds = TIME_LIMIT_SECONDS } = {}) {
    // Sort the files: models, companions, figures.
    const kinds = await Promise.all(files.map(async (file) => {
      const ext = extension(file.name);
      if (MODEL_EXTENSIONS.includes(ext)) return 'model';
      if (COMPANION_EXTENSIONS.includes(ext)) return 'companion';
      if (ext === 'txt') return 'figure';
      const head = new Uint8Array(await file.slice(0, 4096).arrayBuffer().catch(() => new ArrayBuffer(0)));
      return sniff(head) ? 'model' : 'figure';
    }));
    const companions = new Map();
    files.forEach((f, i) => { if (kinds[i] === 'companion') companions.set(f.name, f); });
    // Earlier glTFs that waited for these files come first.
    const queue = [];
    for (const [name, entry] of pending) {
      if (entry.needs.every((n) => companions.has(n) || entry.companions.has(n))) {
        pending.delete(name);
        for (const [n, f] of companions) entry.companions.set(n, f);
        queue.push({ file: entry.file, companions: entry.companions });
      }
    }
    // Companions go to the models chosen with them, or to a glTF that
    // waited for them; chosen alone they stay what the user chose, files
    // for the program (which says what it says of them).
    const consumed = kinds.includes('model') || queue.length > 0;
    files.forEach((f, i) => {
      if (kinds[i] === 'model') queue.push({ file: f, companions });
      else if (kinds[i] === 'figure' || (kinds[i] === 'companion' && !consumed)) queue.push({ figure: f });
    });

    const out = [];
    for (const item of queue) {
      if (item.figure) {
        out.push(item.figure);
        continue;
      }
      const file = item.file;
      const needs = extension(file.name) === 'gltf' ? await gltfReferences(file) : [];
      const missing = needs.filter((n) => !item.companions.has(n));
      if (missing.length) {
        pending.set(file.name, { file, needs, companions: new Map(item.companions) });
        const line = `kvirl-import: ${file.name}: needs ${missing.join(', ')} beside it: choose them (or all the files together)`;
        console.error(line);
        failed(line);
        progress(`${file.name} needs ${missing.join(', ')}: choose ${missing.length > 1 ? 'them' : 'it'} too`);
        continue;
      }
      const read = async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
      let inputs;
      try {
        inputs = [await read(file), ...await Promise.all([...item.companions.values()].map(read))];
      } catch (e) {
        const line = `kvirl-import: cannot open ${file.name}: ${e.message}`;
        console.error(line);
        failed(line);
        continue;
      }
      const figure = await runImport(file.name, inputs, progress, failed, timeLimitSeconds);
      if (figure) {
        const dot = file.name.lastIndexOf('.');
        out.push({ name: (dot > 0 ? file.name.slice(0, dot) : file.name) + '.txt', bytes: figure });
      }
    }
    return out;
  }

  window.kvirlModelImport = { figures, sniff };
})();
