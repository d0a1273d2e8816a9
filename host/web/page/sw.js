// KVIRL's service worker: the page, its program and the sample figures
// kept in a cache of this build, so that the page runs offline after one
// visit. The build writes the version (a digest of the files below) and
// the list; a new build is a new worker with a new cache, which takes
// over at once and drops the caches of older builds.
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

// The cached copy first (the page's address with its parameters is the
// page itself); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((hit) => hit || fetch(request)));
});
