// The page's service worker: it keeps every file of the site in the browser's cache, so that the
// page opens and plays without the network after a first visit. The build writes the version (a
// hash of the site's files) and the list of files into this script, so a new site is a new
// script: the browser installs it beside the old one, it fetches the new files whole into a cache
// of its own, takes over, and drops the caches of older versions. Nothing here touches the
// browser's other storage (the statistics).
'use strict';

const VERSION = '@KARMU_VERSION@';
const FILES = [@KARMU_FILES@];
const PREFIX = 'karmu-';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the HTTP cache: the files must be those of this version.
    await cache.addAll(FILES.map((name) => new Request(name, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n)));
    await self.clients.claim();
  })());
});

// The site's own files come from the cache (the page's query string names no other file); any
// other request goes to the network as it would without this worker.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const key = request.mode === 'navigate' && new URL(request.url).pathname.endsWith('/')
      ? new URL('index.html', self.registration.scope).href : request;
    return (await cache.match(key, { ignoreSearch: true })) || fetch(request);
  })());
});
