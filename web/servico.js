// The site's service worker: keeps the site's own files, so that it opens and reloads
// with no network. Each version of the site keeps them under a name of its own, and
// the names of older versions are let go once this one is ready.
'use strict';

const GUARDADO = 'trocaletra-@RESUMO@';
const ARQUIVOS = ['./', 'index.html', 'manifest.webmanifest', 'icone-192.png', 'icone-512.png', 'icone-mascara.png'];

// Each file straight from the server: the browser's own HTTP cache may still hold the
// version before, which would then be kept under this version's name.
self.addEventListener('install', (e) => {
    e.waitUntil(caches.open(GUARDADO)
                    .then((c) => c.addAll(ARQUIVOS.map((a) => new Request(a, {cache: 'reload'}))))
                    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
    e.waitUntil(caches.keys()
                    .then((nomes) => Promise.all(nomes.filter((n) => n !== GUARDADO).map((n) => caches.delete(n))))
                    .then(() => self.clients.claim()));
});

// The site's files from what was kept; anything else (none is asked) from the network.
self.addEventListener('fetch', (e) => {
    if (e.request.method !== 'GET')
        return;
    e.respondWith(caches.open(GUARDADO).then((c) => c.match(e.request, {ignoreSearch: true}).then((r) => r || fetch(e.request))));
});
