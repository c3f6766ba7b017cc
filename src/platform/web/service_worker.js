// The service worker: keeps every file the game needs in a cache of this version, so the game
// starts without the network, and answers the page from it. A new version (its files changed:
// this script differs) is installed beside the old one while the old one serves, takes over at
// once and drops the old cache; the page loaded after that is the new version.
// SABULOR_VERSION and SABULOR_FILES are filled in by make_service_worker.py.
const version = SABULOR_VERSION;
const files = SABULOR_FILES;
const cacheName = 'sabulor-' + version;

self.addEventListener('install', function (event) {
    event.waitUntil(caches.open(cacheName)
        .then(function (cache) {
            // Checked with the host, not taken from the browser's own cache, which may be older.
            return cache.addAll(files.map(function (file) {
                return new Request(file, {cache: 'no-cache', credentials: 'same-origin'});
            }));
        })
        .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
    event.waitUntil(caches.keys()
        .then(function (names) {
            return Promise.all(names
                .filter(function (name) { return name.startsWith('sabulor-') && name !== cacheName; })
                .map(function (name) { return caches.delete(name); }));
        })
        .then(function () { return self.clients.claim(); }));
});

// The page's own files from the cache (the address's query, such as ?renderer=cpu, does not
// name another file); anything else, or a file missing from it, from the network.
self.addEventListener('fetch', function (event) {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    event.respondWith(caches.open(cacheName)
        .then(function (cache) { return cache.match(request, {ignoreSearch: true}); })
        .then(function (kept) { return kept || fetch(request); }));
});

// The page asks which version served it, to tell the player when it is a new one.
self.addEventListener('message', function (event) {
    if (event.data === 'version' && event.source) {
        event.source.postMessage({version: version});
    }
});
