// KVIRL's service worker: the page, its program and the sample figures
// kept in a cache of this build, so that the page runs offline after one
// visit. The build writes the version (a digest of the files below) and
// the list; a new build is a new worker with a new cache, which takes
// over at once and drops the caches of older builds. The model importer
// (import/), which most visits never fetch, is kept in the same cache the
// first time it is fetched, so that a later visit offline imports too.
'use strict';

const VERSION = '@KVIRL_WEB_VERSION@';
const CACHE = 'kvirl-' + VERSION;
const FILES = ['./', @KVIRL_WEB_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('kvirl-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The importer: from the network while there is one (so that it is always
// this server's), a copy kept; from the copy offline.
function importerFile(request) {
  return fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy)).catch(() => {});
    }
    return response;
  }, (e) => caches.open(CACHE).then((cache) => cache.match(request)).then((hit) => {
    if (hit) return hit;
    throw e;
  }));
}

// The cached copy first (the page's address with its parameters is the
// page itself); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  if (request.url.startsWith(self.registration.scope + 'import/')) {
    event.respondWith(importerFile(request));
    return;
  }
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((hit) => hit || fetch(request)));
});
