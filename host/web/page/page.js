// KVIRL's page: the web host's side in the browser.
//
// Every Start makes a fresh instance of the program (kvirl.js, compiled
// once from kvirl.wasm), writes the chosen figures into its in-memory file
// system and calls its main with their names. The instance calls back
// here (Module.kvirlPage) at each keyboard check: present the frame, wait
// for the pass's deadline, hand over the keys typed meanwhile. Its
// standard output and standard error go to the console; its exit status
// ends the run. A run that is replaced by Start again is never woken and
// goes away with its instance.
//
// index.html has already asked for the program (compiled as it streams
// in) and the sample figures the address names (window.kvirlEarly): the
// first frame is one round trip after the page.
//
// For tests and embedding, window.kvirl has status (null until the
// program ended, then its exit status), frame (frames shown in this run,
// 0 before the first), screen() (the 640 x 350 colour indices on
// display), console() (the console's text), link() (a promise of the share
// link of what runs now), embed() (a promise of its iframe snippet) and
// figures() (a promise of the chosen figures' bytes, in order); the html
// element's data-status mirrors status. In a frame the page posts
// { kvirl: 'ended', status } to its parent when the program ends.
// Address parameters: figure=NAME (repeatable, a sample's file name),
// url=ADDRESS (repeatable, in order with figure=: a figure or model from
// another server), keys=KEYS (kvirl-record's key script), frames=N (a run
// exactly as kvirl-record's: scripted keys only, Escape at pass N),
// start=1 (start at once, or at a tap with reduced motion) and embed=1
// (the picture alone, for an iframe); the fragment #own=... holds own
// figures of a share link, compressed (deflate-raw, base64url), never
// sent to a server.
'use strict';

(() => {
  const PAGE_WIDTH = 640;
  const PAGE_HEIGHT = 350;
  const MAX_SHARP_PIXELS = 2500000;       // largest blown-up page kept on the canvas
  // What the program's web_key answers for a keydown event (action * 256 + code).
  const KEY_IGNORE = 0, KEY_TAKE = 1, KEY_SHARE = 2, KEY_FULL_SCREEN = 3;
  const NO_KEY = -1;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const startButton = $('start');
  const saveButton = $('save');
  const svgButton = $('svg');
  const fullScreenButton = $('fullscreen');
  const statusLine = $('status');
  const keypad = $('keypad');
  const keypadButtons = keypad.querySelectorAll('button');
  const chosenList = $('chosen');
  const clearButton = $('clear');
  const fileInput = $('files');
  const recordButton = $('record');
  const shareButton = $('share');
  const embedButton = $('embed');

  // ---- The text console: the PC's text screen, fed byte by byte ----

  class TextConsole {
    constructor(element) {
      this.element = element;
      this.clear();
    }
    clear() {
      this.lines = [''];
      this.column = 0;
      this.decoders = new Map();
      this.render();
    }
    // A byte of standard output (1) or standard error (2), as UTF-8.
    writeByte(stream, byte) {
      let decoder = this.decoders.get(stream);
      if (!decoder) this.decoders.set(stream, decoder = new TextDecoder('utf-8'));
      this.writeText(decoder.decode(new Uint8Array([byte]), { stream: true }));
    }
    // Line feed starts a new line, carriage return goes back to column 0,
    // a tab to the next multiple of 8; other control characters show nothing.
    writeText(text) {
      for (const ch of text) {
        if (ch === '\n') {
          this.lines.push('');
          this.column = 0;
        } else if (ch === '\r') {
          this.column = 0;
        } else if (ch === '\t') {
          this.put(' '.repeat(8 - (this.column % 8)));
        } else if (ch >= ' ' && ch !== '\x7f') {
          this.put(ch);
        }
      }
      this.scheduleRender();
    }
    put(text) {
      const last = this.lines.length - 1;
      const line = Array.from(this.lines[last]);
      while (line.length < this.column) line.push(' ');
      const chars = Array.from(text);
      line.splice(this.column, chars.length, ...chars);
      this.lines[last] = line.join('');
      this.column += chars.length;
    }
    text() {
      return this.lines.join('\n');
    }
    scheduleRender() {
      if (this.pending) return;
      this.pending = true;
      queueMicrotask(() => this.render());
    }
    render() {
      this.pending = false;
      const text = this.text();
      this.element.textContent = text;
      // Reading scrollHeight lays the page out at once: not for an empty
      // console (the page's start and every Start clear it), which has
      // nothing to scroll.
      if (text) this.element.scrollTop = this.element.scrollHeight;
    }
  }
  const textConsole = new TextConsole($('console'));

  // ---- Failures: told on the page, not only in the browser's console ----

  // A failure the user should hear of (an import, a link's damaged
  // figures, an address that cannot be loaded, figures too large for a
  // link): its one line in the status line and on the console, and in the
  // browser's console unless it is already there (logged). Lines told
  // before a run that the address starts are told again on its console,
  // which Start clears.
  let toldBeforeRun = [];
  function tellFailure(line, { logged = false } = {}) {
    if (!logged) console.warn(line);
    statusLine.textContent = line;
    textConsole.writeText(line + '\n');
    if (!run) toldBeforeRun.push(line);
  }

  // ---- The picture: the page on display, blown up by whole multiples ----

  const pageCanvas = document.createElement('canvas');  // 640 x 350, one pixel per page pixel
  pageCanvas.width = PAGE_WIDTH;
  pageCanvas.height = PAGE_HEIGHT;
  const pageContext = pageCanvas.getContext('2d');
  const pageImage = pageContext.createImageData(PAGE_WIDTH, PAGE_HEIGHT);
  const shown = new Uint8Array(PAGE_WIDTH * PAGE_HEIGHT);  // colour indices on display
  let pictureShown = false;  // a frame was presented since the page loaded
  let pictureBlack = false;  // nothing drawn since the picture was cleared
  let multiples = { kx: 1, ky: 1 };
  // The monitor look (below): on or off as the page's storage remembers it.
  const LOOK_KEY = 'kvirl-look';
  const lookButton = $('look');
  let lookOn = false;
  try { lookOn = localStorage.getItem(LOOK_KEY) === 'monitor'; } catch { /* no storage: plain */ }

  // The whole multiple of page nearest, as a ratio, to size; at least 1.
  function nearestMultiple(size, page) {
    let k = Math.floor(size / page);
    if (k < 1) return 1;
    if (size * size > k * (k + 1) * page * page) ++k;
    return k;
  }

  // The canvas holds the page repeated kx times across and ky times down,
  // the multiples nearest to the size it is shown at; the browser smooths
  // only the last small step to that size, so the picture stays sharp and
  // its rows even.
  function fitCanvas() {
    const box = canvas.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    const m = {
      kx: nearestMultiple(Math.round(box.width * scale), PAGE_WIDTH),
      ky: nearestMultiple(Math.round(box.height * scale), PAGE_HEIGHT),
    };
    while (PAGE_WIDTH * m.kx * PAGE_HEIGHT * m.ky > MAX_SHARP_PIXELS && (m.kx > 1 || m.ky > 1)) {
      if (m.ky > 1 && (m.ky * PAGE_HEIGHT >= m.kx * PAGE_WIDTH || m.kx === 1)) --m.ky;
      else --m.kx;
    }
    if (m.kx === multiples.kx && m.ky === multiples.ky && canvas.width === PAGE_WIDTH * m.kx) return;
    multiples = m;
    canvas.width = PAGE_WIDTH * m.kx;
    canvas.height = PAGE_HEIGHT * m.ky;
    showLook();
    drawRows(0, PAGE_HEIGHT);
  }

  function drawRows(first, end) {
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    const { kx, ky } = multiples;
    context.drawImage(pageCanvas, 0, first, PAGE_WIDTH, end - first,
                      0, first * ky, PAGE_WIDTH * kx, (end - first) * ky);
  }

  // ---- The monitor look (the look button): the window's F11 ----
  // Where the picture has two canvas rows a page row or more, the stage
  // takes .monitor-look: scan lines lie over the canvas (each page row
  // darker towards its edges, as host/monitor_look.h does in the window)
  // and the canvas glows softly (a slight blur, a little brighter), both
  // in page.css, so that the browser's compositor draws them and the
  // page's frames cost no more; the canvas itself, and what Save picture
  // and the recordings take, stay the plain picture. Remembered in the
  // page's storage.
  function showLook() {
    lookButton.setAttribute('aria-pressed', String(lookOn));
    $('stage').classList.toggle('monitor-look', lookOn && multiples.ky >= 2);
  }
  showLook();
  lookButton.addEventListener('click', () => {
    lookOn = !lookOn;
    try { localStorage.setItem(LOOK_KEY, lookOn ? 'monitor' : 'plain'); } catch { /* not kept */ }
    showLook();
    drawRows(0, PAGE_HEIGHT);
  });

  // The black picture; a picture that is black already is left alone (the
  // page's start, Start and the program's mode set each ask for it before
  // the first frame, and each clear is a full copy to the canvas).
  function clearPicture() {
    if (pictureBlack) return;
    pictureBlack = true;
    shown.fill(0);
    const data = new Uint32Array(pageImage.data.buffer);
    data.fill(0xFF000000);
    pageContext.putImageData(pageImage, 0, 0);
    drawRows(0, PAGE_HEIGHT);
  }

  new ResizeObserver(fitCanvas).observe(canvas);

  // ---- Figures: the samples and the user's own files, in the order chosen ----

  const samples = [];                 // file names in figures/, in the order the page lists them
  const sampleBytes = new Map();      // name -> promise of its bytes (or null when it cannot be had)
  let chosen = [];                    // { name, sample } or { name, file }

  function sampleData(name) {
    if (!sampleBytes.has(name)) {
      sampleBytes.set(name, fetch('figures/' + encodeURIComponent(name))
        .then((r) => (r.ok ? r.arrayBuffer() : null))
        .then((b) => (b ? new Uint8Array(b) : null), () => null));
    }
    return sampleBytes.get(name);
  }

  // The bytes of a chosen figure, read now; null when the file cannot be
  // read (then the program cannot open it, and says so).
  function figureData(entry) {
    if (entry.sample) return sampleData(entry.sample);
    if (entry.bytes) return Promise.resolve(entry.bytes);
    return entry.file.arrayBuffer().then((b) => new Uint8Array(b), () => null);
  }

  // A name for the program's argument list: the file's own, unless another
  // figure already chosen has it (then "name (2).txt" and so on).
  function uniqueName(name, same) {
    const taken = (n) => chosen.some((c) => c.name === n && !same(c));
    if (!taken(name)) return name;
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : '';
    for (let k = 2; ; ++k) {
      const candidate = `${stem} (${k})${extension}`;
      if (!taken(candidate)) return candidate;
    }
  }

  function chooseSample(name) {
    chosen.push({ name: uniqueName(name, (c) => c.sample === name), sample: name });
    showChosen();
  }

  function showChosen() {
    chosenList.replaceChildren(...chosen.map((entry, i) => {
      const item = document.createElement('li');
      const name = document.createElement('span');
      name.textContent = entry.name;
      if (entry.file) name.title = 'your file';
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'remove';
      remove.textContent = '\u00d7';
      remove.setAttribute('aria-label', 'Remove ' + entry.name);
      remove.addEventListener('click', () => {
        chosen.splice(i, 1);
        showChosen();
      });
      item.append(name, remove);
      return item;
    }));
    clearButton.disabled = chosen.length === 0;
    describePicture();
  }

  // The picture's text alternative: the figures it shows (or will show).
  function describePicture(figures = chosen.map((c) => c.name)) {
    const list = figures.length > 1 ? figures.slice(0, -1).join(', ') + ' and ' + figures[figures.length - 1] : figures[0];
    canvas.setAttribute('aria-label', figures.length
      ? `The EGA screen: wireframe figures ${list}${run && !run.ended ? ' turning' : ''}`
      : 'The EGA screen, no figures chosen');
  }

  // ---- The run ----

  // kvirl.wasm, compiled once (index.html began it): a promise.
  const program = (window.kvirlEarly && window.kvirlEarly.wasm) || Promise.reject(new Error('index.html did not load it'));
  let programFailed = false;
  let run = null;         // the current run
  let statusValue = null;
  let frameCount = 0;     // frames shown in the current run

  // The first frame since the page loaded: marked for the benchmark
  // (performance mark "kvirl-first-frame"), and the service worker is
  // registered now, so that its downloads never delay that frame.
  let firstFrameMarked = false;
  function firstFrameShown() {
    if (firstFrameMarked) return;
    firstFrameMarked = true;
    performance.mark('kvirl-first-frame');
    setTimeout(() => {
      registerWorker();
      more().catch(() => {});
    }, 0);
  }

  function setStatus(value) {
    statusValue = value;
    if (value === null) document.documentElement.removeAttribute('data-status');
    else document.documentElement.setAttribute('data-status', String(value));
  }

  const STATUS_MEANINGS = {
    0: 'ended',
    2: 'a bad keys= or frames= in the address',
    3: 'the divide error',
    255: 'a fatal error',
  };

  function showRunning(r) {
    const running = r && !r.ended;
    keypad.classList.toggle('live', Boolean(running && !r.scripted));
    const keysOff = !running || Boolean(r.scripted);
    for (const b of keypadButtons) if (b.disabled !== keysOff) b.disabled = keysOff;
    document.body.classList.toggle('running', Boolean(running));
    const recording = Boolean(running && r.recording);
    recordButton.disabled = !(running && (r.screenOpen || recording));
    recordButton.textContent = recording ? 'End recording' : 'Record GIF';
    recordButton.setAttribute('aria-pressed', String(recording));
  }

  // Start or end a GIF recording (the record button, Shift+F12): the
  // program's host takes it at its next pass.
  function toggleRecording() {
    if (run && !run.ended && run.module && (run.screenOpen || run.recording)) run.recordAsked = true;
  }

  // Yields to the browser and comes back as soon as it has had its turn
  // (a message, not a timer: timers are held back to 4 ms when nested).
  const yieldChannel = new MessageChannel();
  const yielded = [];
  yieldChannel.port1.onmessage = () => yielded.shift()();
  function afterYield(f) {
    yielded.push(f);
    yieldChannel.port2.postMessage(0);
  }

  // The page's side of the web host for run r (Module.kvirlPage).
  function hostFor(r) {
    return {
      present(indices, rgba, first, end) {
        if (run !== r) return;
        if (++frameCount === 1) firstFrameShown();
        if (first === end) return;  // the same picture again
        const heap = r.module.HEAPU8;
        shown.set(heap.subarray(indices + first * PAGE_WIDTH, indices + end * PAGE_WIDTH), first * PAGE_WIDTH);
        pageImage.data.set(heap.subarray(rgba + first * PAGE_WIDTH * 4, rgba + end * PAGE_WIDTH * 4),
                           first * PAGE_WIDTH * 4);
        pictureBlack = false;
        pageContext.putImageData(pageImage, 0, 0, 0, first, PAGE_WIDTH, end - first);
        drawRows(first, end);
        if (!pictureShown) {
          pictureShown = true;
          saveButton.disabled = false;
          svgButton.disabled = false;
        }
      },
      screen(open) {
        if (run !== r) return;
        if (open) {
          clearPicture();
          $('hint').hidden = true;
        }
        r.screenOpen = Boolean(open);
        showRunning(r);
      },
      // Wakes the program after ms milliseconds, or once the tab is shown
      // again: a hidden tab runs nothing at all.
      wait(ms, wake) {
        ++r.passes;
        if (gamepadsSeen && !r.scripted && moreNow) moreNow.pollGamepads(r);
        const go = () => {
          if (run !== r) return;  // replaced: never woken
          if (document.hidden) {
            document.addEventListener('visibilitychange', go, { once: true });
            return;
          }
          wake();
        };
        if (ms > 0) setTimeout(go, ms);
        else afterYield(go);
      },
      takeKey() {
        if (!r.keys.length) return NO_KEY;
        const code = r.keys.shift();
        r.typed.push({ pass: r.passes, code });
        return code;
      },
      // The record button (Shift+F12) since the last pass.
      recordAsked() {
        const asked = r.recordAsked;
        r.recordAsked = false;
        return run === r && asked;
      },
      recording(on) {
        if (run !== r) return;
        r.recording = Boolean(on);
        showRunning(r);
        if (on) statusLine.textContent = 'Recording';
      },
      recorded(bytes, frames) {
        const blob = new Blob([bytes], { type: 'image/gif' });
        const saved = (m) => { statusLine.textContent = `Saved ${m.download(blob, 'gif')} (${frames} frames)`; };
        if (moreNow) saved(moreNow);  // at once, before a status that follows
        else withMore(saved);
      },
      recordFailed(message) {
        tellFailure('kvirl: cannot record: ' + message);
      },
    };
  }

  function ended(r, status) {
    if (run !== r || r.ended) return;
    r.ended = true;
    setStatus(status);
    const meaning = STATUS_MEANINGS[status];
    statusLine.textContent = `Exit status ${status}` + (meaning ? ` (${meaning})` : '');
    showRunning(r);
    describePicture(r.names);
    // In a frame (the embed): the page around it hears of the end.
    if (window.parent !== window) {
      try {
        window.parent.postMessage({ kvirl: 'ended', status }, '*');
      } catch (e) {
        console.warn('kvirl: cannot tell the page around of the end:', e.message);
      }
    }
  }

  function crashed(r, what) {
    if (run !== r || r.ended) return;
    r.ended = true;
    console.error('kvirl: the program stopped:', what);
    statusLine.textContent = programFailed ? 'The program could not be loaded' : 'The program stopped unexpectedly';
    textConsole.writeText(`kvirl: ${statusLine.textContent.toLowerCase()} (${(what && what.message) || what})\n`);
    showRunning(r);
  }

  let startedOnce = false;
  async function start() {
    const r = {
      keys: [], scripted: address.frames !== null, ended: false, module: null,
      passes: 0, typed: [], screenOpen: false, recording: false, recordAsked: false,
    };
    run = r;
    frameCount = 0;
    setStatus(null);
    textConsole.clear();
    clearPicture();
    statusLine.textContent = 'Running';
    // What went wrong before a run the address started, told again.
    if (toldBeforeRun.length && address.start && !startedOnce) {
      textConsole.writeText(toldBeforeRun.join('\n') + '\n');
      statusLine.textContent = 'Running; ' + toldBeforeRun[toldBeforeRun.length - 1];
    }
    toldBeforeRun = [];
    startedOnce = true;
    startButton.textContent = 'Start again';
    showRunning(r);

    // The instance's own start-up runs while the program and the figures
    // may still be on their way; it goes on once the program is compiled.
    const entries = chosen.slice();
    r.names = entries.map((c) => c.name);
    describePicture(r.names);
    const figures = Promise.all(entries.map(figureData));
    let module;
    try {
      module = await createKvirl({
        noInitialRun: true,
        instantiateWasm(imports, receive) {
          program.then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled)))
            .catch((e) => crashed(r, e));
          return {};
        },
        stdin: () => null,
        stdout: (byte) => { if (run === r) textConsole.writeByte(1, byte); },
        stderr: (byte) => { if (run === r) textConsole.writeByte(2, byte); },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onExit: (status) => ended(r, status),
        onAbort: (what) => crashed(r, what),
        kvirlPage: hostFor(r),
      });
    } catch (e) {
      crashed(r, e);
      return;
    }
    const data = await figures;
    // The program's run up to its first frame is a task of its own, apart
    // from the instance's start-up.
    await new Promise(afterYield);
    if (run !== r) return;
    r.module = module;

    // The figures, under the names the user sees, in a folder of their own.
    module.FS.mkdir('/figures');
    module.FS.chdir('/figures');
    const args = [];
    if (address.keys !== null) args.push('--keys=' + address.keys);
    if (address.frames !== null) args.push('--frames=' + address.frames);
    args.push('--');
    entries.forEach((entry, i) => {
      if (data[i]) module.FS.writeFile(entry.name, data[i]);
      args.push(entry.name);
    });
    // The program runs up to its first frame and its first wait, then
    // the keys go to the picture (focusing it lays the page out, which
    // the frame need not wait for); the embed takes the focus only when
    // clicked, not from the page around it.
    module.callMain(args);
    if (!address.embed && run === r) {
      if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
      canvas.focus({ preventScroll: true });
    }
  }

  // ---- Keys: the program's only while it runs ----

  function modifiers(e) {
    return (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0) |
           (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) | (e.isComposing ? 16 : 0);
  }

  // The program's answer for a keydown event (web_key): the key value goes
  // through a buffer of the program's own, not through ccall, which while
  // the program sleeps would take the call for one that sleeps too.
  const encoder = new TextEncoder();
  function keyAnswer(module, e) {
    const text = module._web_key_text();
    const bytes = encoder.encode(e.key).subarray(0, 63);
    module.HEAPU8.set(bytes, text);
    module.HEAPU8[text + bytes.length] = 0;
    return module._web_key(modifiers(e));
  }

  function takesKeys() {
    return run && run.module && !run.ended && !run.scripted;
  }

  // A control of the page that has the focus (a keypad key, a button, a
  // link) keeps Enter and Space, which press it, and Tab, which moves on:
  // the keypad works from the keyboard and the focus is never caught. On
  // the picture (where Start puts the focus) every key is the program's.
  function controlKeeps(e) {
    const target = e.target;
    if (!target || target === canvas || !target.closest || !target.closest('button, a, input, label')) return false;
    return e.key === 'Enter' || e.key === ' ' || e.key === 'Tab';
  }

  window.addEventListener('keydown', (e) => {
    if (e.key === 'F12' && e.ctrlKey && !e.shiftKey && !svgButton.disabled) {
      e.preventDefault();
      withMore((m) => m.saveLines(run && run.module));
      return;
    }
    if (e.key === 'F12' && e.shiftKey && run && !run.ended) {
      e.preventDefault();
      toggleRecording();
      return;
    }
    if (!takesKeys() || controlKeeps(e)) return;
    const answer = keyAnswer(run.module, e);
    const action = answer >> 8;
    if (action === KEY_IGNORE) return;
    if (action === KEY_FULL_SCREEN) {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    run.keys.push(answer & 0xFF);
    if (action === KEY_TAKE) e.preventDefault();
  }, true);
  // Space and Enter on a focused button act on key-up too; while the
  // program runs those keys are its own.
  window.addEventListener('keyup', (e) => {
    if (takesKeys() && !controlKeeps(e) && (e.key === ' ' || e.key === 'Enter')) e.preventDefault();
  }, true);

  const KEYPAD_CODES = { Escape: 0x1B };
  keypad.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-key]');
    if (!button || !takesKeys()) return;
    const key = button.dataset.key;
    run.keys.push(KEYPAD_CODES[key] ?? key.charCodeAt(0));
  });
  // Keep the focus where it is (the canvas), so typed keys stay the program's.
  keypad.addEventListener('mousedown', (e) => e.preventDefault());

  // ---- Full screen ----

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  fullScreenButton.disabled = !document.fullscreenEnabled;
  fullScreenButton.addEventListener('click', toggleFullScreen);

  // ---- Own files: the file input and drops onto the page ----

  fileInput.addEventListener('change', () => {
    const files = Array.from(fileInput.files);
    withMore((m) => m.chooseFiles(files));
    fileInput.value = '';
  });
  const drop = $('drop');
  let dragDepth = 0;
  const carriesFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
  document.addEventListener('dragenter', (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    ++dragDepth;
    drop.hidden = false;
  });
  document.addEventListener('dragover', (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      drop.hidden = true;
    }
  });
  document.addEventListener('drop', (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    dragDepth = 0;
    drop.hidden = true;
    const files = Array.from(e.dataTransfer.files);
    withMore((m) => m.chooseFiles(files));
  });

  clearButton.addEventListener('click', () => {
    chosen = [];
    showChosen();
  });
  saveButton.addEventListener('click', () => withMore((m) => m.savePicture()));
  svgButton.addEventListener('click', () => withMore((m) => m.saveLines(run && run.module)));
  recordButton.addEventListener('click', toggleRecording);
  recordButton.addEventListener('mousedown', (e) => e.preventDefault());  // the canvas keeps the keys
  startButton.addEventListener('click', () => { start(); });

  // ---- The address: figure=, keys=, frames=, start=1 ----

  const parameters = new URLSearchParams(location.search);
  const address = {
    figures: parameters.getAll('figure'),
    // figure= and url= in the order given: [kind, value]
    sources: Array.from(parameters).filter(([k]) => k === 'figure' || k === 'url'),
    keys: parameters.get('keys'),
    frames: parameters.get('frames'),
    start: parameters.get('start') === '1',
    embed: parameters.get('embed') === '1',
  };
  // What the address asked for, told under the figures; its keys as a
  // person reads them ("Q Q W after 3.4 s"), once page-more.js is here.
  let unknownFigures = [];
  let keysNote = null;
  function showAddressNote() {
    const lines = [];
    if (address.keys !== null || address.frames !== null) {
      const keys = address.keys === null ? '' : keysNote === null ? ' with a key script' : ` with the keys ${keysNote}`;
      lines.push((address.frames !== null ? `A recorded run of ${address.frames} frames` : 'A run') + keys
        + (address.frames !== null ? '; the page takes no keys.' : ', then the keys you type.'));
    }
    if (unknownFigures.length) lines.push(`Not a sample figure, left out: ${unknownFigures.join(', ')}`);
    const note = $('script');
    note.hidden = lines.length === 0;
    note.textContent = lines.join('\n');
  }

  // ---- What the first frame does not need: page-more.js, loaded later ----

  // Share links and the embed's snippet, the link's own figures, key
  // scripts, figures from addresses, saving the picture, own files and
  // models, gamepads and the help panel live in page-more.js, fetched
  // after the first frame (or at once when the address carries own
  // figures or addresses, or when asked for): the first frame waits for
  // none of it.
  let moreLoaded = null;
  let moreNow = null;  // page-more.js once it is here
  function more() {
    if (!moreLoaded) {
      moreLoaded = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'page-more.js';
        script.onload = () => {
          const m = window.kvirlMore({
            address, encoder, textConsole, statusLine, $, tellFailure, shown, PAGE_WIDTH, PAGE_HEIGHT,
            chosen: () => chosen, run: () => run, figureData, uniqueName, showChosen,
          });
          moreNow = m;
          if (address.keys !== null) {
            keysNote = m.describeScript(address.keys);
            showAddressNote();
          }
          if (address.embed) m.showEmbed();
          resolve(m);
        };
        script.onerror = () => reject(new Error('page-more.js could not be loaded'));
        document.head.append(script);
      });
    }
    return moreLoaded;
  }
  function withMore(what) {
    return more().then(what, (e) => {
      tellFailure(`kvirl: not available: the page is incomplete (${e.message})`);
    });
  }

  shareButton.addEventListener('click', () => withMore((m) => m.share()));
  embedButton.addEventListener('click', () => withMore((m) => m.shareEmbed()));

  // ---- Gamepads (the standard mapping) as keys: page-more.js reads
  // them, once one was connected ----
  let gamepadsSeen = false;
  window.addEventListener('gamepadconnected', () => { gamepadsSeen = true; });

  $('help-button').addEventListener('click', () => withMore((m) => m.toggleHelp()));

  // ---- The service worker: the page offline, installable ----

  let workerAsked = false;
  // Not in the embed, which keeps to the page around it; where a
  // sandbox or the browser leaves service workers out, nothing is asked.
  function registerWorker() {
    if (workerAsked || address.embed || !window.isSecureContext) return;
    workerAsked = true;
    try {
      if (!('serviceWorker' in navigator)) return;
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('kvirl: no offline copy:', e.message || e));
    } catch (e) {
      console.warn('kvirl: no offline copy:', e.message || e);
    }
  }
  window.addEventListener('load', () => setTimeout(() => {
    registerWorker();
    more().catch(() => {});
  }, 3000));

  // ---- window.kvirl, for tests and embedding ----

  window.kvirl = {
    get status() { return statusValue; },
    get frame() { return frameCount; },
    screen() { return shown.slice(); },
    console() { return textConsole.text(); },
    link: () => more().then((m) => m.shareLink()),
    embed: () => more().then((m) => m.embedSnippet()),
    figures: () => Promise.all(chosen.map(figureData)),
  };

  // ---- Start-up: the samples' list, the program compiled once ----

  async function load() {
    showRunning(null);
    clearPicture();
    // The canvas's size: fitCanvas, once the browser has laid the page out
    // (the resize observer's first call), not here, where asking for the
    // canvas's box would lay it out at once.
    const early = window.kvirlEarly || {};
    samples.push(...(early.samples || []));
    for (const [name, bytes] of Object.entries(early.figures || {})) sampleBytes.set(name, bytes);
    const samplesBox = $('samples');
    for (const name of samples) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = name;
      b.addEventListener('click', () => chooseSample(name));
      samplesBox.append(b);
    }
    for (const name of address.figures) {
      if (samples.includes(name)) chooseSample(name);
      else unknownFigures.push(name);
    }
    // Figures and models of url=, among the samples in the order given.
    if (address.sources.some(([k]) => k === 'url')) {
      const entries = await withMore((m) => m.addressEntries(samples));
      if (entries) chosen = entries;
    }
    // A link's own figures, at their places among the samples.
    const own = location.hash.startsWith('#own=') ? await withMore((m) => m.fragmentFigures()) : [];
    for (const o of (own || []).sort((x, y) => x.at - y.at)) {
      const file = new File([o.bytes], o.name);
      chosen.splice(Math.min(o.at, chosen.length), 0, { name: uniqueName(o.name, (c) => c.file === file), file });
    }
    showChosen();
    showAddressNote();

    // start=1: at once, not after the program has arrived; one tap or key
    // first where the user prefers reduced motion (page-more.js waits for
    // it). The embed without start=1 starts on a tap too.
    const reduced = window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches;
    // The run starts after the browser's next turn: the page's own start
    // and the program's instance are two tasks, not one long one.
    if (address.start && !reduced) afterYield(start);
    else if (address.start || address.embed) withMore((m) => m.startOnTap(start));
    try {
      await program;
    } catch (e) {
      programFailed = true;
      console.error('kvirl: cannot load kvirl.wasm:', e);
      statusLine.textContent = 'The program could not be loaded';
      textConsole.writeText(`kvirl: the program could not be loaded (${e.message || e})\n`);
      return;
    }
    startButton.disabled = false;
    if (!run && !toldBeforeRun.length && !statusLine.textContent.startsWith('Ready')) statusLine.textContent = 'Ready';
  }
  load();
})();
