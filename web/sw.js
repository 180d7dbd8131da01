// The service worker of 지시 따르기: keeps the bundle, the page and its fonts in a cache named after
// the build's content hash, so that after one visit the game starts and plays with no network. A
// new build is a new hash: its worker fills a new cache and removes the old one.
const BUILD = '@DALVO_BUILD_HASH@';
// Kept when the worker installs.
const FILES = @DALVO_BUILD_FILES@;
// Kept once something has asked for them (the app's icons, the source map).
const LATER_FILES = @DALVO_BUILD_LATER_FILES@;
// Each file's length in bytes: a copy cut off on the way (by a proxy, say) is never kept, or the
// game would fail from the cache at every start until the next build.
const SIZES = @DALVO_BUILD_SIZES@;
const PREFIX = 'dalvo_41-';
const CACHE = PREFIX + BUILD;
const LATER = new Set(LATER_FILES.map((file) => new URL(file, self.registration.scope).href));

// The page has just downloaded these files itself, so each is only revalidated ('no-cache'): the
// server answers 304 for an unchanged file and its body comes from the browser's HTTP cache, so a
// first visit downloads the bundle once. A copy from an older build is never taken unasked.
function whole(file, response) {
  return response
    .clone()
    .arrayBuffer()
    .then((body) => file in SIZES && body.byteLength === SIZES[file]);
}

function keep(cache, file) {
  return fetch(new Request(file, { cache: 'no-cache' })).then((response) => {
    if (!response.ok) {
      throw new Error(`${file}: ${response.status}`);
    }
    return whole(file, response).then((complete) => {
      if (!complete) {
        throw new Error(`${file}: cut off`);
      }
      return cache.put(file, response);
    });
  });
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => Promise.all(FILES.map((file) => keep(cache, file))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith(PREFIX) && name !== CACHE)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The build's own files come from the cache; anything else goes to the network as usual.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') {
    return;
  }
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(event.request, { ignoreSearch: true }).then(
        (cached) =>
          cached ||
          fetch(event.request).then((response) => {
            const url = new URL(event.request.url);
            url.search = '';
            if (response.ok && LATER.has(url.href)) {
              const file = LATER_FILES.find(
                (name) => new URL(name, self.registration.scope).href === url.href,
              );
              const copy = response.clone();
              whole(file, copy).then((complete) => complete && cache.put(url.href, copy));
            }
            return response;
          }),
      ),
    ),
  );
});
