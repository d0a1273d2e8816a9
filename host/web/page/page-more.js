// KVIRL's page, the part its first frame does not need: share links and
// the own figures a link carries, key scripts, the help panel. page.js
// loads it after the first frame, or when it is asked for, and hands it
// what it works on.
'use strict';

window.kvirlMore = (page) => {
const { NO_KEY, address, encoder, textConsole, statusLine, $, figureData } = page;

// ---- Key scripts: kvirl-record's --keys, one entry per pass ----

// The script as character codes per pass (NO_KEY for "\."), or null
// when it is not a valid script (the program says why, when it runs).
function parseScript(text) {
  const keys = [];
  for (let i = 0; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    if (text[i] !== '\\') {
      if (c > 0xFF) return null;
      keys.push(c);
      continue;
    }
    const e = text[++i];
    if (e === 'e') keys.push(0x1B);
    else if (e === '0') keys.push(0);
    else if (e === '.') keys.push(NO_KEY);
    else if (e === '\\') keys.push(0x5C);
    else if (e === 'x' && /^[0-9A-Fa-f]{2}$/.test(text.substr(i + 1, 2))) {
      keys.push(parseInt(text.substr(i + 1, 2), 16));
      i += 2;
    } else return null;
  }
  return keys;
}

function scriptText(keys) {
  let end = keys.length;
  while (end > 0 && keys[end - 1] === NO_KEY) --end;
  let text = '';
  for (const k of keys.slice(0, end)) {
    if (k === NO_KEY) text += '\\.';
    else if (k === 0x5C) text += '\\\\';
    else if (k === 0) text += '\\0';
    else if (k > 0x20 && k < 0x7F) text += String.fromCharCode(k);
    else text += '\\x' + k.toString(16).toUpperCase().padStart(2, '0');
  }
  return text;
}

// The keys of the current run from its first pass, as a key script:
// the address's script and the keys taken from the page, each at the
// pass that read it (a key that shared its pass with another goes to
// the next free one); Escape left out, so the link's run goes on.
function keysSoFar() {
  const script = address.keys !== null ? parseScript(address.keys) : [];
  if (script === null) return address.keys;
  const keys = script.slice();
  const run = page.run();
  if (run && !run.scripted) {
    for (const { pass, code } of run.typed) {
      let k = pass - 1;
      while (k < keys.length && keys[k] !== NO_KEY) ++k;
      while (keys.length <= k) keys.push(NO_KEY);
      keys[k] = code;
    }
  }
  return scriptText(keys.map((k) => (k === 0x1B ? NO_KEY : k)));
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

async function pipe(bytes, stream, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new Error(`more than ${limit >> 20} MB`);
    }
    parts.push(value);
  }
  return new Uint8Array(await new Blob(parts).arrayBuffer());
}

// The link of what runs now (or is chosen): a promise of the address.
async function shareLink() {
  const url = new URL(location.href);
  url.search = '';
  url.hash = '';
  const p = new URLSearchParams();
  const own = [];
  const entries = page.chosen().slice();
  const data = await Promise.all(entries.map(figureData));
  entries.forEach((entry, i) => {
    if (entry.sample) p.append('figure', entry.sample);
    else own.push({ at: i, name: entry.name, bytes: data[i] || new Uint8Array() });
  });
  const keys = keysSoFar();
  if (keys) p.set('keys', keys);
  url.search = p.toString();
  if (own.length) {
    const json = JSON.stringify(own.map((o) => ({ at: o.at, name: o.name, bytes: latin1(o.bytes) })));
    const packed = base64url(await pipe(encoder.encode(json), new CompressionStream('deflate-raw')));
    if (packed.length > MAX_FRAGMENT) {
      const line = `kvirl: your own figures are too large for a link (${Math.ceil(packed.length / 1024)} KB packed); the link has only the samples and the keys`;
      console.warn(line);
      textConsole.writeText(line + '\n');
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
    const line = `kvirl: the link's own figures are damaged and left out (${e.message || e})`;
    console.warn(line);
    textConsole.writeText(line + '\n');
    return null;
  }
}

// Copies the link, or shows it where the browser keeps the clipboard to itself.
async function share() {
  let url;
  try {
    url = await shareLink();
  } catch (e) {
    console.warn('kvirl: no link:', e);
    statusLine.textContent = 'No link could be made';
    return;
  }
  try {
    await navigator.clipboard.writeText(url);
    statusLine.textContent = 'Link copied';
  } catch {
    const note = $('script');
    note.hidden = false;
    note.textContent = 'The link of this run: ' + url;
    statusLine.textContent = 'Link shown under the figures';
  }
}

// ---- Help: the keys, the gamepad and the figure format ----

const HELP = `
<h2 id="help-title">Keys</h2>
<table>
  <tr><th></th><th>x</th><th>y</th><th>z</th></tr>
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

return { shareLink, fragmentFigures, share, toggleHelp };
};
