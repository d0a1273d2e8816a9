// The page's model importer, one import per worker: kvirl-import itself
// (kvirl-import.js and .wasm beside this file), run with the user's files
// in its in-memory file system, as the desktop program runs:
//
//   kvirl-import [OPTIONS] -- MODEL     (in the folder /model)
//
// its standard output (the figure) and standard error taken byte by byte.
//
// The page sends { module, files: [{ name, bytes }], model, options } (module:
// kvirl-import.wasm compiled once by the page) and gets back one message:
// { figure: Uint8Array } or { error: 'kvirl-import: MODEL: ...' }, the line
// the desktop program writes to standard error. A trap or an exhausted
// memory inside the module ends up here as an exception and comes back
// as such a line too; a worker that never answers is ended by the page.
'use strict';

importScripts('kvirl-import.js');

function crashLine(model, e) {
  const text = String(e && e.message ? e.message : e);
  if (/enlarge memory|out of memory|OOM|Cannot allocate/i.test(text)) {
    return `kvirl-import: ${model}: the model could not be read (it ran out of memory)`;
  }
  if (/call stack|stack overflow/i.test(text)) {
    return `kvirl-import: ${model}: the model could not be read (the reader crashed: stack overflow)`;
  }
  return `kvirl-import: ${model}: the model could not be read (the reader crashed: ${text.split('\n')[0]})`;
}

onmessage = async (event) => {
  const { module, files, model, options } = event.data;
  const output = [];
  const errors = [];
  let result;
  try {
    const instance = await createKvirlImport({
      preRun: [(m) => m.FS.init(null, (b) => { if (b !== null) output.push(b); }, (b) => { if (b !== null) errors.push(b); })],
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((i) => done(i, module));
        return {};
      },
    });
    instance.FS.mkdir('/model');
    for (const file of files) instance.FS.writeFile('/model/' + file.name, file.bytes);
    instance.FS.chdir('/model');
    postMessage({ progress: 'converting' });
    const status = instance.callMain([...(options || []), '--', model]);
    if (status === 0) {
      result = { figure: Uint8Array.from(output, (b) => b & 0xFF) };
    } else {
      const text = new TextDecoder().decode(Uint8Array.from(errors, (b) => b & 0xFF));
      const line = text.split('\n').find((l) => l.startsWith('kvirl-import: ')) || `kvirl-import: ${model}: exit status ${status}`;
      result = { error: line };
    }
  } catch (e) {
    result = { error: crashLine(model, e) };
  }
  postMessage(result, result.figure ? [result.figure.buffer] : []);
};
