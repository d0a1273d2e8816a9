// A static web server for the benchmarks: a folder served from 127.0.0.1
// as web servers send it, gzip-compressed (level 6, their default) for
// every type they compress, no-cache. The compressed bytes are made once
// per file.
//
//   const server = await serveGzip(dir);   // server.origin, server.body(file), server.close()
import { createServer } from 'node:http';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, resolve, extname, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.txt': 'text/plain; charset=utf-8', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
const COMPRESSED = new Set(['.html', '.js', '.css', '.wasm', '.json', '.txt', '.webmanifest']);

export async function serveGzip(dir) {
  const base = resolve(dir);
  const gzipped = new Map();
  const body = (file) => {
    if (!COMPRESSED.has(extname(file))) return { bytes: readFileSync(file), gzip: false };
    if (!gzipped.has(file)) gzipped.set(file, gzipSync(readFileSync(file), { level: 6 }));
    return { bytes: gzipped.get(file), gzip: true };
  };
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = resolve(base, '.' + sep + path);
    if (file !== base && !file.startsWith(base + sep)) file = null;
    else if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!file || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const { bytes, gzip } = body(file);
    const headers = { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Content-Length': bytes.length, 'Cache-Control': 'no-cache' };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    response.writeHead(200, headers).end(bytes);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    body,
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }),
  };
}
