// KVIRL's page, the part its first frame does not need: share links and
// the own figures a link carries, key scripts and how they read, figures
// from addresses, the embed's snippet, saving the picture and downloads,
// own files and models, gamepads, the help panel. page.js
// loads it after the first frame, or when it is asked for, and hands it
// what it works on.
'use strict';

window.kvirlMore = (page) => {
const { address, encoder, statusLine, $, figureData, tellFailure, shown, PAGE_WIDTH, PAGE_HEIGHT, uniqueName, showChosen } = page;

// ---- Key scripts: kvirl-record's --keys, kept as the passes that have a key ----

const MAX_WAIT = 2147483647;  // the largest count of \wN;
const PASSES_PER_SECOND = 60;

// The script as its keys, [{ pass, code }] in order of pass (passes
// without a key are not kept, so \w216000; costs nothing), or null when
// it is not a valid script (the program says why, when it runs).
function parseScript(text) {
  const keys = [];
  let pass = 1;
  for (let i = 0; i < text.length; ++i, ++pass) {
    const c = text.charCodeAt(i);
    if (text[i] !== '\\') {
      if (c > 0xFF) return null;
      keys.push({ pass, code: c });
      continue;
    }
    const e = text[++i];
    if (e === 'e') keys.push({ pass, code: 0x1B });
    else if (e === '0') keys.push({ pass, code: 0 });
    else if (e === '.') continue;
    else if (e === '\\') keys.push({ pass, code: 0x5C });
    else if (e === 'x' && /^[0-9A-Fa-f]{2}$/.test(text.substr(i + 1, 2))) {
      keys.push({ pass, code: parseInt(text.substr(i + 1, 2), 16) });
      i += 2;
    } else if (e === 'w') {
      const waitForm = /([0-9]+);/y;
      waitForm.lastIndex = i + 1;
      const wait = waitForm.exec(text);
      const count = wait ? Number(wait[1]) : 0;
      if (!wait || count < 1 || count > MAX_WAIT) return null;
      pass += count - 1;
      i += wait[0].length;
    } else return null;
  }
  return keys;
}

// The key script of keys ([{ pass, code }] in order of pass): a run of
// passes without a key as \wN; (one alone as \.), none after the last key.
function scriptText(keys) {
  let text = '';
  let pass = 1;
  for (const { pass: at, code } of keys) {
    for (let gap = at - pass; gap > 0; gap -= Math.min(gap, MAX_WAIT)) {
      text += gap === 1 ? '\\.' : `\\w${Math.min(gap, MAX_WAIT)};`;
    }
    pass = at + 1;
    if (code === 0x5C) text += '\\\\';
    else if (code === 0) text += '\\0';
    else if (code > 0x20 && code < 0x7F) text += String.fromCharCode(code);
    else text += '\\x' + code.toString(16).toUpperCase().padStart(2, '0');
  }
  return text;
}

const KEY_NAMES = { 0: 'code 0', 0x08: 'Backspace', 0x09: 'Tab', 0x0D: 'Enter', 0x1B: 'Escape', 0x20: 'Space' };
function keyName(code) {
  if (KEY_NAMES[code]) return KEY_NAMES[code];
  if (code < 0x20) return 'Ctrl+' + String.fromCharCode(code + 0x40);
  if (code < 0x7F) return String.fromCharCode(code);
  return 'code ' + code.toString(16).toUpperCase().padStart(2, '0') + 'h';
}

// A key script as a person reads it: the keys in groups, each with the
// time it comes after the start at 60 passes a second ("Q Q W after
// 3.4 s, E after 10.0 s"); a key within half a second of the one before
// joins its group. The text itself when it is not a valid script.
function describeScript(text) {
  const keys = parseScript(text);
  if (keys === null) return `\u201c${text}\u201d`;
  if (!keys.length) return 'no keys';
  const groups = [];
  let last = -Infinity;
  for (const { pass, code } of keys) {
    if (pass - last > PASSES_PER_SECOND / 2) groups.push({ pass, names: [] });
    groups[groups.length - 1].names.push(keyName(code));
    last = pass;
  }
  return groups.map((g) => g.names.join(' ') + (g.pass === 1 ? ' at once'
    : ` after ${((g.pass - 1) / PASSES_PER_SECOND).toFixed(1)} s`)).join(', ');
}

// The keys of the current run from its first pass, as a key script:
// the address's script and the keys taken from the page, each at the
// pass that read it (a key that shared its pass with another goes to
// the next free one); Escape left out, so the link's run goes on.
function keysSoFar() {
  const script = address.keys !== null ? parseScript(address.keys) : [];
  if (script === null) return address.keys;
  const byPass = new Map(script.map(({ pass, code }) => [pass, code]));
  const run = page.run();
  if (run && !run.scripted) {
    for (const { pass, code } of run.typed) {
      let k = pass;
      while (byPass.has(k)) ++k;
      byPass.set(k, code);
    }
  }
  const keys = Array.from(byPass, ([pass, code]) => ({ pass, code }))
    .filter((k) => k.code !== 0x1B).sort((x, y) => x.pass - y.pass);
  return scriptText(keys);
}

// ---- Share links: samples as figure=, own figures in the fragment ----

const MAX_FRAGMENT = 1 << 20;        // characters of #own=...: browsers keep addresses to 2 MB
const MAX_OWN_BYTES = 4 << 20;       // bytes of a fragment's figures once decompressed

function base64url(bytes) {
  return btoa(latin1(bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// All of a stream's reader, at most limit bytes: more throws "more than
// N MB" and cancels the rest.
async function readAll(reader, limit = Infinity) {
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new Error(`more than ${limit >> 20} MB`);
    }
    parts.push(value);
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

function pipe(bytes, stream, limit = Infinity) {
  return readAll(new Blob([bytes]).stream().pipeThrough(stream).getReader(), limit);
}

// The link of what runs now (or is chosen): a promise of the address.
// leftOut: the last link left the own figures out (too large).
let leftOut = false;
async function shareLink() {
  leftOut = false;
  const url = new URL(location.href);
  url.search = '';
  url.hash = '';
  const p = new URLSearchParams();
  const own = [];
  const entries = page.chosen().slice();
  const data = await Promise.all(entries.map(figureData));
  entries.forEach((entry, i) => {
    if (entry.sample) p.append('figure', entry.sample);
    else if (entry.url) p.append('url', entry.url);
    else own.push({ at: i, name: entry.name, bytes: data[i] || new Uint8Array() });
  });
  const keys = keysSoFar();
  if (keys) p.set('keys', keys);
  p.set('start', '1');
  url.search = p.toString();
  if (own.length) {
    const json = JSON.stringify(own.map((o) => ({ at: o.at, name: o.name, bytes: latin1(o.bytes) })));
    const packed = base64url(await pipe(encoder.encode(json), new CompressionStream('deflate-raw')));
    leftOut = packed.length > MAX_FRAGMENT;
    if (leftOut) {
      tellFailure(`kvirl: your own figures are too large for a link (${Math.ceil(packed.length / 1024)} KB packed); the link has only the samples and the keys`);
    } else {
      url.hash = 'own=' + packed;
    }
  }
  return url.href;
}

function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return text;
}

// The own figures of the address's fragment: [{ at, name, bytes }], or
// null with a line on the console when the fragment is damaged.
async function fragmentFigures() {
  const hash = location.hash.slice(1);
  if (!hash.startsWith('own=')) return [];
  const packed = hash.slice(4);
  try {
    if (packed.length > MAX_FRAGMENT) throw new Error(`${Math.ceil(packed.length / 1024)} KB, more than a link holds`);
    const json = new TextDecoder().decode(await pipe(fromBase64url(packed), new DecompressionStream('deflate-raw'), MAX_OWN_BYTES));
    const list = JSON.parse(json);
    if (!Array.isArray(list) || list.length > 16) throw new Error('not a list of figures');
    return list.map((o) => {
      if (!o || typeof o.name !== 'string' || !o.name || typeof o.bytes !== 'string' || !Number.isInteger(o.at) || o.at < 0) {
        throw new Error('a figure without its name, place or bytes');
      }
      return { at: o.at, name: o.name.replace(/[\/\u0000]/g, '_'), bytes: Uint8Array.from(o.bytes, (c) => c.charCodeAt(0) & 0xFF) };
    });
  } catch (e) {
    tellFailure(`kvirl: the link's own figures are damaged and left out (${e.message || e})`);
    return null;
  }
}

// Copies what make() gives (what: 'Link' or 'Embed'), or shows it where
// the browser keeps the clipboard to itself.
async function copyOrShow(what, make) {
  let text;
  try {
    text = await make();
  } catch (e) {
    tellFailure(`kvirl: no ${what.toLowerCase()} could be made (${e.message || e})`);
    return;
  }
  try {
    await navigator.clipboard.writeText(text);
    statusLine.textContent = leftOut ? `${what} copied, without your own figures (too large for a link)` : `${what} copied`;
  } catch {
    const note = $('script');
    note.hidden = false;
    note.textContent = `The ${what.toLowerCase()} of this run: ` + text;
    statusLine.textContent = `${what} shown under the figures`;
  }
}

function share() {
  return copyOrShow('Link', shareLink);
}

// ---- Figures and models from other servers: url= ----

const MAX_ADDRESS_BYTES = 16 << 20;  // at most 16 MB from one address

// The file name an address gives its figure: the last part of its path.
function addressName(url) {
  let name = '';
  try {
    name = decodeURIComponent(url.pathname.slice(url.pathname.lastIndexOf('/') + 1));
  } catch {
    name = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
  }
  name = name.replace(/[\/\u0000-\u001f]/g, '_');
  return name || 'figure.txt';
}

// The bytes at an address of another server, read with CORS and without
// credentials (cookies, authentication), at most 16 MB: a download that
// passes that is stopped there, whether or not the server named its
// length. Throws with the reason in words.
async function fetchAddress(url) {
  let response;
  try {
    response = await fetch(url.href, { mode: 'cors', credentials: 'omit', referrerPolicy: 'no-referrer' });
  } catch {
    throw new Error('no answer the page may read: the server is not there, or does not let other sites read it (CORS)');
  }
  if (!response.ok) throw new Error(`the server answered ${response.status}${response.statusText ? ' ' + response.statusText : ''}`);
  const named = Number(response.headers.get('content-length'));
  if (named > MAX_ADDRESS_BYTES) {
    response.body?.cancel().catch(() => {});
    throw new Error(`more than ${MAX_ADDRESS_BYTES >> 20} MB`);
  }
  return readAll(response.body.getReader(), MAX_ADDRESS_BYTES);
}

// The figures of one url= entry: [{ name, bytes, url }] (a model is
// imported, as a chosen file is; told by its extension, then by its
// content), or [] after a line on the page when it cannot be loaded.
async function addressFigures(text) {
  let url;
  try {
    url = new URL(text, location.href);
    if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error();
  } catch {
    tellFailure(`kvirl: url=${text} is not a web address (http: or https:); left out`);
    return [];
  }
  let bytes;
  try {
    bytes = await fetchAddress(url);
  } catch (e) {
    tellFailure(`kvirl: ${url.href} cannot be loaded (${e.message}); left out`);
    return [];
  }
  const figures = await modelFigures([new File([bytes], addressName(url))]);
  return Promise.all(figures.map(async (f) => ({
    name: f.name, bytes: f instanceof File ? new Uint8Array(await f.arrayBuffer()) : f.bytes, url: text,
  })));
}

// The entries of the address's figure= and url= in their order: samples
// and the figures of every address that could be loaded.
async function addressEntries(samples) {
  const loaded = await Promise.all(address.sources.map(([k, v]) => (k === 'url' ? addressFigures(v) : null)));
  const entries = [];
  // A name of its own (as page.js's uniqueName): the same sample twice
  // keeps its name, any other name met again gets " (2)" and so on.
  const unique = (name, same) => {
    const taken = (n) => entries.some((c) => c.name === n && !same(c));
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name, extension = dot > 0 ? name.slice(dot) : '';
    let candidate = name;
    for (let k = 2; taken(candidate); ++k) candidate = `${stem} (${k})${extension}`;
    return candidate;
  };
  address.sources.forEach(([k, v], i) => {
    if (k === 'figure' && samples.includes(v)) entries.push({ name: unique(v, (c) => c.sample === v), sample: v });
    for (const f of loaded[i] || []) entries.push({ name: unique(f.name, () => false), bytes: f.bytes, url: f.url });
  });
  return entries;
}

// ---- Starting on a tap; the embed's own parts ----

// A link that starts by itself, for a user who prefers reduced motion,
// and the embed without start=1: the first tap on the picture or key (but
// Tab, which moves the focus) calls start. Start itself stays a way to
// start.
function startOnTap(start) {
  const stage = $('stage'), canvas = $('screen'), startButton = $('start');
  const hint = $('hint');
  hint.textContent = 'Tap the picture or press a key to start';
  hint.hidden = false;
  statusLine.textContent = 'Ready: tap the picture or press a key to start';
  const go = (e) => {
    if (e.type === 'keydown' && (e.key === 'Tab' || e.key === 'Shift')) return;
    if (e.target.closest && e.target.closest('a')) return;  // "open in KVIRL"
    if (e.type === 'click') canvas.focus({ preventScroll: true });
    stop();
    if (page.run()) return;
    e.preventDefault();
    start();
  };
  const stop = () => {
    stage.removeEventListener('click', go);
    window.removeEventListener('keydown', go, true);
    startButton.removeEventListener('click', stop);
  };
  stage.addEventListener('click', go);
  window.addEventListener('keydown', go, true);
  startButton.addEventListener('click', stop);
}

// The embed: the link to the full page with the same run, and a page
// that asks not to be indexed (its full page is).
function showEmbed() {
  const full = new URL(location.href);
  full.searchParams.delete('embed');
  const open = $('open-full');
  open.href = full.href;
  open.hidden = false;
  const robots = document.createElement('meta');
  robots.name = 'robots';
  robots.content = 'noindex';
  document.head.append(robots);
}

// ---- The embed: an iframe snippet of the current run ----

const escapeAttribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// The <iframe> of the current run's link with embed=1 (its samples, keys
// and own figures), 640 x 480, titled by its figures, loaded lazily.
async function embedSnippet() {
  const url = new URL(await shareLink());
  url.searchParams.set('embed', '1');
  const names = page.chosen().map((c) => c.name);
  const title = 'KVIRL: ' + (names.length ? names.join(', ') + ' turning' : 'the usage text');
  return `<iframe src="${escapeAttribute(url.href)}" width="640" height="480" title="${escapeAttribute(title)}"`
    + ' loading="lazy" style="border: 0" allow="fullscreen"></iframe>';
}

function shareEmbed() {
  return copyOrShow('Embed', embedSnippet);
}

// ---- Saving: the picture as PNG, and downloads ----

// The default palette of mode 10h.
const PALETTE = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];
const PICTURE_HEIGHT = 480;  // the saved 4:3 picture: rows repeated

// Downloads blob as kvirl-NNNN.<extension>, counting per extension from
// 0001 in this page; returns the name.
const downloads = {};
function download(blob, extension) {
  downloads[extension] = (downloads[extension] || 0) + 1;
  const name = 'kvirl-' + String(downloads[extension]).padStart(4, '0') + '.' + extension;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  return name;
}

// The 640 x 480 picture of the page on display, as kvirl-record --aspect
// --png makes it: output row r shows page row floor(r * 350 / 480).
function savePicture() {
  const picture = document.createElement('canvas');
  picture.width = PAGE_WIDTH;
  picture.height = PICTURE_HEIGHT;
  const context = picture.getContext('2d');
  const image = context.createImageData(PAGE_WIDTH, PICTURE_HEIGHT);
  for (let r = 0; r < PICTURE_HEIGHT; ++r) {
    const source = Math.floor(r * PAGE_HEIGHT / PICTURE_HEIGHT) * PAGE_WIDTH;
    for (let x = 0; x < PAGE_WIDTH; ++x) {
      const rgb = PALETTE[shown[source + x]];
      const o = (r * PAGE_WIDTH + x) * 4;
      image.data[o] = rgb >> 16;
      image.data[o + 1] = (rgb >> 8) & 0xFF;
      image.data[o + 2] = rgb & 0xFF;
      image.data[o + 3] = 0xFF;
    }
  }
  context.putImageData(image, 0, 0);
  picture.toBlob((blob) => {
    if (blob) download(blob, 'png');
  }, 'image/png');
}

// The lines of the page on display as SVG, byte for byte what
// kvirl-record --svg writes of the same frame at its 640 x 480 (the
// program keeps the elements: web_lines, 10 bytes each), downloaded as
// kvirl-NNNN.svg.
function svgColour(i) {
  return '#' + PALETTE[i].toString(16).toUpperCase().padStart(6, '0');
}
function svgText(module) {
  const count = module._web_lines_count();
  if (count < 0) return null;  // more lines than the program keeps
  const at = module._web_lines();
  const parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" version="1.1" ' +
    'width="640" height="480" viewBox="0 0 640 350" preserveAspectRatio="none">\n<title>KVIRL</title>\n' +
    '<rect class="page" x="0" y="0" width="640" height="350" fill="#000000"/>\n' +
    '<g fill="none" stroke-width="1" stroke-linecap="square">\n'];
  for (let i = 0; i < count; ++i) {
    const e = at + i * 10;
    const [x1, y1, x2, y2] = module.HEAP16.subarray(e >> 1, (e >> 1) + 4);
    const colour = module.HEAPU8[e + 8], c = svgColour(colour);
    if (module.HEAPU8[e + 9]) {
      parts.push(`<rect class="point${colour ? '' : ' erase'}" x="${x1}" y="${y1}" width="1" height="1" ` +
                 `fill="${c}" stroke="${c}" stroke-width="0"/>\n`);
    } else {
      parts.push(`<line${colour ? '' : ' class="erase"'} x1="${x1}.5" y1="${y1}.5" x2="${x2}.5" y2="${y2}.5" ` +
                 `stroke="${c}"/>\n`);
    }
  }
  parts.push('</g>\n</svg>\n');
  return parts.join('');
}
function saveLines(module) {
  if (!module) return;
  const text = svgText(module);
  if (text === null) {
    tellFailure('kvirl: the lines cannot be saved: more were drawn than are kept');
    return;
  }
  const name = download(new Blob([text], { type: 'image/svg+xml' }), 'svg');
  statusLine.textContent = `Saved ${name}`;
}

// ---- Own files and models: files that are not figures (.txt) go through
// the model importer (import/model_import.js, which fetches its wasm
// module), loaded only then; imported models come back as figures' bytes ----

async function chooseFiles(files) {
  files = await modelFigures(files);
  const chosen = page.chosen();
  for (const file of files) {
    if (file instanceof File) chosen.push({ name: uniqueName(file.name, (c) => c.file === file), file });
    else chosen.push({ name: uniqueName(file.name, () => false), bytes: file.bytes });
  }
  showChosen();
}

let modelImporter = null;
function modelFigures(files) {
  if (files.every((f) => /\.txt$/i.test(f.name))) return Promise.resolve(files);
  if (!modelImporter) {
    modelImporter = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'import/model_import.js';
      script.onload = () => resolve(window.kvirlModelImport);
      script.onerror = () => { modelImporter = null; reject(new Error('import/model_import.js')); };
      document.head.append(script);
    });
  }
  let before = null;  // the status line before the import's progress
  const progress = (text) => {
    if (text) {
      if (before === null) before = statusLine.textContent;
      statusLine.textContent = text;
    } else if (before !== null) {
      statusLine.textContent = before;
      before = null;
    }
  };
  const failed = (line) => tellFailure(line, { logged: true });
  return modelImporter.then(
    (importer) => importer.figures(files, { progress, failed }),
    (e) => {
      tellFailure(`kvirl-import: the importer could not be loaded (${e.message})`);
      return files;
    });
}

// ---- Gamepads (the standard mapping) as keys, read once a pass ----

// Button index of the standard mapping -> the keys it types.
const GAMEPAD_BUTTONS = {
  12: 'Q', 13: 'A', 15: 'W', 14: 'S',   // d-pad: x faster, slower; y faster, slower
  5: 'E', 4: 'D',                       // shoulders: z faster, slower
  0: '1', 1: '2', 2: '3',               // A, B, X: figure 1, 2, 3
  3: 'VBN',                             // Y: every axis stops
  8: '\x1b',                            // Back: Escape
};
// The left stick pushed past half way: as the d-pad.
const STICK = [[0, 1, 'W'], [0, -1, 'S'], [1, -1, 'Q'], [1, 1, 'A']];  // [axis, sign, key]
const held = new Map();  // "pad/button" -> held at the last pass

function pollGamepads(r) {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  for (const pad of pads) {
    if (!pad || pad.mapping !== 'standard') continue;
    const press = (id, down, keys) => {
      const was = held.get(id) || false;
      held.set(id, down);
      if (down && !was) for (const k of keys) r.keys.push(k.charCodeAt(0));
    };
    for (const [index, keys] of Object.entries(GAMEPAD_BUTTONS)) {
      const button = pad.buttons[index];
      press(`${pad.index}/${index}`, Boolean(button && button.pressed), keys);
    }
    for (const [axis, sign, key] of STICK) press(`${pad.index}/axis${axis}${sign}`, (pad.axes[axis] || 0) * sign > 0.5, key);
  }
}

// ---- Help: the keys, the gamepad and the figure format ----

const HELP = `
<h2 id="help-title">Keys</h2>
<table>
  <tr><td></td><th scope="col">x</th><th scope="col">y</th><th scope="col">z</th></tr>
  <tr><td>faster</td><td>Q</td><td>W</td><td>E</td></tr>
  <tr><td>slower</td><td>A</td><td>S</td><td>D</td></tr>
  <tr><td>reverse</td><td>Z</td><td>X</td><td>C</td></tr>
  <tr><td>stop</td><td>V</td><td>B</td><td>N</td></tr>
</table>
<p>1, 2, 3: the figure the keys turn or stop. Escape ends the program.
  Alt+Enter: full screen. Shift+F12: start or end a GIF recording.
  Ctrl+F12 (or Save SVG): the lines on the screen as an SVG file.
  Monitor look (the button in the picture's corner): scan lines and a soft glow, as a monitor of its day showed
  the picture (where it is large enough: two screen rows a picture row);
  the page remembers it.</p>
<p>A gamepad: the d-pad or the left stick up and down are Q and A, right
  and left W and S; the right shoulder E, the left D; A, B, X are 1, 2, 3;
  Y is V B N (all stop); Back is Escape.</p>
<p><a href="#figure-format">The figure format</a>: an own figure is a text file
  of points, one a line.</p>
<h3 id="figure-format">Figure files</h3>
<p>Each line is four integers, <code>x,y,z,pen</code>: x to the right, y up, z toward
  you, within 349 of the origin. Pen 0 moves to the point, 1 to 127 draws a line to
  it, -1 to -128 plots it alone; the colour is the pen's size modulo 16 in the EGA
  palette. 1 to 2100 points a file.</p>
<button type="button" id="help-close">Close</button>`;

let help = null;
function toggleHelp(open) {
  if (!help) {
    help = document.createElement('aside');
    help.id = 'help';
    help.setAttribute('aria-labelledby', 'help-title');
    help.innerHTML = HELP;
    help.hidden = true;
    document.body.append(help);
    help.querySelector('#help-close').addEventListener('click', () => toggleHelp(false));
  }
  const show = open === undefined ? help.hidden : open;
  help.hidden = !show;
  $('help-button').setAttribute('aria-expanded', String(show));
}

return {
  shareLink, fragmentFigures, addressFigures, share, embedSnippet, shareEmbed, toggleHelp, describeScript,
  download, savePicture, saveLines, chooseFiles, pollGamepads, addressEntries, startOnTap, showEmbed,
};
};
