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

// The line for an import that ended by an exception out of the module, in
// kvirl-import's words on the desktop, where the reader is a child process
// (tools/import/reader_process.cpp): never a bare library text. errors: what
// the module wrote on standard error (an abort's last word is there).
const MEMORY_LIMIT_MB = 1024;  // the module's largest memory (tools/import/web/CMakeLists.txt)
const ALLOCATION_TEXT = /enlarge memory|out of memory|OOM|Cannot allocate|bad_alloc|bad_array_new_length|exceeds maximum supported size|max_size\(\)|^(std::)?(vector|basic_string|deque)(::\w+)?$/i;
function crashLine(model, e, errors) {
  const text = String(e && e.message ? e.message : e).split('\n')[0];
  const failed = (why) => `kvirl-import: ${model}: the model could not be read (${why})`;
  if (ALLOCATION_TEXT.test(text)) return failed(`it ran out of its memory limit of ${MEMORY_LIMIT_MB} MB`);
  if (/call stack|stack overflow/i.test(text)) return failed('the reader crashed: stack overflow');
  // A read outside the module's memory: on the desktop the same read is a SIGSEGV.
  if (/memory access out of bounds/i.test(text)) return failed('the reader crashed: Segmentation fault');
  if (/^Aborted/.test(text)) {
    // As the desktop: the C library's (or assimp's check's) last line when short.
    const said = errors.trimEnd().split('\n').pop().replace(/[\x00-\x1f\x7f]/g, ' ');
    return failed(`the reader crashed: Aborted${said && said.length <= 120 ? ', ' + said : ''}`);
  }
  return failed(`the reader crashed: ${text}`);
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
    result = { error: crashLine(model, e, new TextDecoder().decode(Uint8Array.from(errors, (b) => b & 0xFF))) };
  }
  postMessage(result, result.figure ? [result.figure.buffer] : []);
};
