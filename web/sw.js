// The app's service worker: the app shell and its hashed files are kept for an offline start;
// everything else (the API, pictures from the server) goes to the network, so offline the app
// shows its own network alerts. A new build has a new list, and its cache replaces the old one.
const CACHE = 'qinghe-@VERSION@';
const SHELL = @SHELL@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('qinghe-') && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || './';
  if (!SHELL.includes(name) && name !== 'index.html') return;
  // The page itself: the network first (a new build shows at once), the cache when offline.
  if (name === './' || name === 'index.html') {
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put('./', copy));
      }
      return response;
    }).catch(() => caches.match('./', { cacheName: CACHE })));
    return;
  }
  // Hashed files never change: the cache first.
  event.respondWith(caches.match(request, { cacheName: CACHE })
    .then((hit) => hit || fetch(request)));
});
