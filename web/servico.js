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

// A file shared from another app (the manifest's share_target) comes as a form sent here:
// it is kept beside the site's files, and the page, opened, takes it as the file chosen.
const COMPARTILHADO = 'compartilhado';

async function recebe(pedido) {
    const arquivo = (await pedido.formData()).get('arquivo');
    if (arquivo instanceof File) {
        const c = await caches.open(GUARDADO);
        await c.put(COMPARTILHADO, new Response(arquivo, {headers: {'X-Nome': encodeURIComponent(arquivo.name)}}));
    }
    return Response.redirect('./?recebido', 303);
}

// The site's files from what was kept; anything else (none is asked) from the network.
self.addEventListener('fetch', (e) => {
    if (e.request.method === 'POST' && new URL(e.request.url).searchParams.has(COMPARTILHADO)) {
        e.respondWith(recebe(e.request));
        return;
    }
    if (e.request.method !== 'GET')
        return;
    e.respondWith(caches.open(GUARDADO).then((c) => c.match(e.request, {ignoreSearch: true}).then((r) => r || fetch(e.request))));
});
