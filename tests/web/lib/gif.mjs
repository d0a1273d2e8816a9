// A GIF reader for the tests: every frame of an animated GIF as the whole
// picture a viewer shows at that frame (frames may cover only a part of
// it, with disposal and transparency), as 0xRRGGBB per pixel, with the
// frame's delay in hundredths of a second.
//
//   decodeGif(bytes) -> { width, height, loops, frames: [{ delay, rgb: Uint32Array }] }
//
// Throws on anything that is not a well-formed GIF87a/89a.

function colourTable(bytes, at, size) {
  const table = new Uint32Array(size);
  for (let i = 0; i < size; ++i) table[i] = bytes[at + 3 * i] << 16 | bytes[at + 3 * i + 1] << 8 | bytes[at + 3 * i + 2];
  return table;
}

// The data sub-blocks from at: their bytes joined, and where they end.
function subBlocks(bytes, at) {
  const parts = [];
  for (;;) {
    if (at >= bytes.length) throw new Error('GIF: data runs past the end');
    const n = bytes[at++];
    if (n === 0) break;
    parts.push(bytes.subarray(at, at + n));
    at += n;
  }
  return { data: Buffer.concat(parts), end: at };
}

function lzw(data, minimumSize, pixels) {
  const out = new Uint8Array(pixels);
  const clear = 1 << minimumSize;
  const stop = clear + 1;
  let size = minimumSize + 1;
  let prefix = new Int32Array(4096), suffix = new Uint8Array(4096), first = new Uint8Array(4096), length = new Int32Array(4096);
  for (let i = 0; i < clear; ++i) { prefix[i] = -1; suffix[i] = i; first[i] = i; length[i] = 1; }
  let next = clear + 2, previous = -1, written = 0, bits = 0, buffer = 0, at = 0;
  const emit = (code) => {
    const n = length[code];
    if (written + n > pixels) throw new Error('GIF: more pixels than the frame holds');
    for (let k = n - 1, c = code; k >= 0; --k, c = prefix[c]) out[written + k] = suffix[c];
    written += n;
  };
  for (;;) {
    while (bits < size) {
      if (at >= data.length) throw new Error('GIF: image data ends without its end code');
      buffer |= data[at++] << bits;
      bits += 8;
    }
    const code = buffer & ((1 << size) - 1);
    buffer >>= size;
    bits -= size;
    if (code === clear) { size = minimumSize + 1; next = clear + 2; previous = -1; continue; }
    if (code === stop) break;
    if (previous === -1) {
      if (code >= clear) throw new Error('GIF: bad first code');
      emit(code);
      previous = code;
      continue;
    }
    if (code < next) {
      emit(code);
      if (next < 4096) { prefix[next] = previous; suffix[next] = first[code]; first[next] = first[previous]; length[next] = length[previous] + 1; ++next; }
    } else if (code === next && next < 4096) {
      prefix[next] = previous; suffix[next] = first[previous]; first[next] = first[previous]; length[next] = length[previous] + 1; ++next;
      emit(code);
    } else {
      throw new Error('GIF: code out of range');
    }
    previous = code;
    if (next === 1 << size && size < 12) ++size;
  }
  if (written !== pixels) throw new Error(`GIF: ${written} pixels of ${pixels}`);
  return out;
}

export function decodeGif(input) {
  const bytes = Buffer.from(input);
  const signature = bytes.subarray(0, 6).toString('latin1');
  if (signature !== 'GIF89a' && signature !== 'GIF87a') throw new Error('GIF: no signature');
  const width = bytes.readUInt16LE(6), height = bytes.readUInt16LE(8);
  const packed = bytes[10];
  let at = 13;
  let global = null;
  const background = bytes[11];
  if (packed & 0x80) {
    const size = 2 << (packed & 7);
    global = colourTable(bytes, at, size);
    at += 3 * size;
  }
  const canvas = new Uint32Array(width * height).fill(global ? global[background] ?? 0 : 0);
  const frames = [];
  let control = { delay: 0, transparent: -1, disposal: 0 };
  let loops = null;
  for (;;) {
    if (at >= bytes.length) throw new Error('GIF: no trailer');
    const block = bytes[at++];
    if (block === 0x3B) break;
    if (block === 0x21) {
      const label = bytes[at++];
      const { data, end } = subBlocks(bytes, at);
      if (label === 0xF9) {
        control = { disposal: (data[0] >> 2) & 7, delay: data.readUInt16LE(1), transparent: data[0] & 1 ? data[3] : -1 };
      } else if (label === 0xFF && data.subarray(0, 11).toString('latin1') === 'NETSCAPE2.0') {
        loops = data.readUInt16LE(12);
      }
      at = end;
      continue;
    }
    if (block !== 0x2C) throw new Error(`GIF: unknown block 0x${block.toString(16)}`);
    const left = bytes.readUInt16LE(at), top = bytes.readUInt16LE(at + 2);
    const w = bytes.readUInt16LE(at + 4), hgt = bytes.readUInt16LE(at + 6);
    const flags = bytes[at + 8];
    at += 9;
    let table = global;
    if (flags & 0x80) {
      const size = 2 << (flags & 7);
      table = colourTable(bytes, at, size);
      at += 3 * size;
    }
    if (!table) throw new Error('GIF: a frame without colours');
    if (left + w > width || top + hgt > height) throw new Error('GIF: a frame outside the picture');
    const minimumSize = bytes[at++];
    const { data, end } = subBlocks(bytes, at);
    at = end;
    const indices = lzw(data, minimumSize, w * hgt);
    const rows = [];
    if (flags & 0x40) {  // interlaced: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
      for (const [start, step] of [[0, 8], [4, 8], [2, 4], [1, 2]]) for (let y = start; y < hgt; y += step) rows.push(y);
    } else {
      for (let y = 0; y < hgt; ++y) rows.push(y);
    }
    const before = control.disposal === 3 ? canvas.slice() : null;
    rows.forEach((y, r) => {
      for (let x = 0; x < w; ++x) {
        const index = indices[r * w + x];
        if (index === control.transparent) continue;
        canvas[(top + y) * width + left + x] = table[index];
      }
    });
    frames.push({ delay: control.delay, rgb: canvas.slice() });
    if (control.disposal === 2) {
      for (let y = 0; y < hgt; ++y) canvas.fill(global ? global[background] ?? 0 : 0, (top + y) * width + left, (top + y) * width + left + w);
    } else if (before) {
      canvas.set(before);
    }
    control = { delay: 0, transparent: -1, disposal: 0 };
  }
  return { width, height, loops, frames };
}
