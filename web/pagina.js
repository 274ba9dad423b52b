// The page: its controls, and the two workers that run the cipher, one for the text box
// and one for files, so that a long file run never holds the text box up and can be
// stopped by ending its worker. The workers' code and the WebAssembly are blocks of this
// page; it makes no request of any kind.
'use strict';

const $ = (id) => document.getElementById(id);
const botoes_de_arquivo = ['cifrar-arquivo', 'decifrar-arquivo'].map($);
const nomes_das_codificacoes = {
    'utf-8': 'UTF-8',
    'utf-16le': 'UTF-16 LE',
    'utf-16be': 'UTF-16 BE',
    'windows-1252': 'Windows-1252',
};
// The longest download name offered, in bytes of UTF-8: file systems take 255, and the
// browser may add " (1)" and its own ending while it saves.
const MAXIMO_DO_NOME = 200;

const wasm = WebAssembly.compile(Uint8Array.from(atob($('webassembly').textContent.trim()), (c) => c.charCodeAt(0)));
const trabalhadores = {texto: null, arquivo: null};
let arquivo = null; // {arquivo: File, tamanho, modificado}, as it was chosen
let enderecos = {baixar: null, 'baixar-texto': null}; // the blob: URLs offered to download
let rodando = false; // a file run going on, from the press to its end
let modo_texto = null; // 'cifra' or 'decifra', once a text button was pressed
let texto_rodando = false;
let texto_de_novo = false;

// A message in a section's live region: strings, and names ({nome}) isolated from the
// page's own text, whatever direction their letters run.
function mostra(id, partes, falha) {
    const el = $(id);
    el.replaceChildren(...partes.map((p) => {
        if (typeof p === 'string')
            return p;
        const b = document.createElement('bdi');
        b.textContent = p.nome;
        return b;
    }));
    el.dataset.falha = falha ? '1' : '0';
}

// A worker, made from the page's own block of its code, and given the WebAssembly.
function trabalhador(qual) {
    if (!trabalhadores[qual]) {
        const codigo = new Blob([$('codigo-do-trabalhador').textContent], {type: 'text/javascript'});
        const t = new Worker(URL.createObjectURL(codigo));
        t.pronto = wasm.then((m) => t.postMessage({wasm: m}));
        trabalhadores[qual] = t;
    }
    return trabalhadores[qual];
}

// The file is read in parts of LEITURA bytes: each read costs the browser a round trip,
// and parts of 16 MiB read a file in half the time of parts of 1 MiB. The WebAssembly
// takes them a block (1 MiB) at a time, and the progress moves at each.
const LEITURA = 1 << 24;

// The part of the chosen file that starts at `de`, as an ArrayBuffer, or the reason
// there is none: a file that changed, moved or went since it was chosen (the browser
// may report such a file's size as 0) is refused, whatever it holds now.
async function parte_de(escolhido, de) {
    const {arquivo, tamanho, modificado} = escolhido;
    if (arquivo.size !== tamanho || arquivo.lastModified !== modificado)
        return {falha: 'mudou'};
    if (de >= tamanho && de > 0)
        return {parte: new ArrayBuffer(0)};
    let parte;
    try {
        // An empty slice is never read: an empty file is read whole, which only a file
        // still there gives.
        parte = await (tamanho ? arquivo.slice(de, de + LEITURA) : arquivo).arrayBuffer();
    } catch (e) {
        // What browsers give for a file changed or gone (chromium, WebKit; Firefox for a
        // file gone); anything else is another fault.
        return {falha: ['NotReadableError', 'NotFoundError', 'AbortError'].includes(e.name) ? 'mudou' : 'ler'};
    }
    if ((parte.byteLength === 0 && de !== tamanho) || de + parte.byteLength > tamanho)
        return {falha: 'mudou'};
    return {parte};
}

// Answers the worker's asks for parts of the file on `porta`, each handed over, not
// copied; the next part is read while the worker filters the one before.
function entrega(porta, escolhido) {
    let adiante = null; // {de, lida: promise of parte_de's answer}
    porta.onmessage = (e) => {
        const de = e.data.de;
        const lida = adiante && adiante.de === de ? adiante.lida : parte_de(escolhido, de);
        const seguinte = de + LEITURA;
        adiante = seguinte <= escolhido.tamanho ? {de: seguinte, lida: parte_de(escolhido, seguinte)} : null;
        lida.then((r) => porta.postMessage(r, r.parte ? [r.parte] : []));
    };
}

// Ends a worker, and what it was asked answers `resposta`.
function encerra(qual, resposta) {
    const t = trabalhadores[qual];
    if (!t)
        return;
    t.terminate();
    trabalhadores[qual] = null;
    if (t.espera)
        t.espera(resposta);
}

// One request to a worker, which takes one at a time; resolves with its last answer,
// the progress shown meanwhile.
async function pede(qual, pedido, passados = []) {
    const t = trabalhador(qual);
    await t.pronto;
    return new Promise((resolve) => {
        t.espera = resolve;
        t.onmessage = (e) => {
            if (e.data.progresso !== undefined) {
                $('progresso').value = e.data.progresso;
                return;
            }
            t.espera = null;
            resolve(e.data);
        };
        t.onerror = (e) => {
            e.preventDefault();
            encerra(qual, {falha: 'erro'});
        };
        t.postMessage(pedido, passados);
    });
}

// The fingerprint of the chosen file, taken again where a Cancelar stopped its taking.
function impressao_do(escolhido) {
    if (!escolhido.impressao) {
        escolhido.impressao = pede_o_arquivo(escolhido, {comando: 'impressao'}).then((r) => {
            if (!r.impressao)
                escolhido.impressao = null;
            return r;
        });
    }
    return escolhido.impressao;
}

// The file's bytes, asked by the file worker through a port of its own, the request
// made of `pedido` and the port.
function pede_o_arquivo(escolhido, pedido) {
    const canal = new MessageChannel();
    entrega(canal.port1, escolhido);
    return pede('arquivo', Object.assign(pedido, {porta: canal.port2, tamanho: escolhido.tamanho}), [canal.port2])
        .finally(() => canal.port1.close());
}

// A name that the browser can save: shortened, by whole characters, to fit, its ending kept.
function encurta(base, fim) {
    const tamanho = (s) => new TextEncoder().encode(s).length;
    let letras = Array.from(base);
    while (letras.length && tamanho(letras.join('') + fim) > MAXIMO_DO_NOME)
        letras.pop();
    return (letras.length ? letras.join('') : 'trocaletra') + fim;
}

// The result's name: enciphering replaces a final .txt (any case) by .cif, or adds .cif;
// deciphering never gives the original's name back, so that saving it can never replace
// the original: a final .cif becomes -decifrada.txt, which any other name gets added.
function nome_do_resultado(nome, comando) {
    const de = comando === 'cifra' ? /\.txt$/i : /\.cif$/i;
    const base = de.test(nome) ? nome.slice(0, -4) : nome;
    return encurta(base, comando === 'cifra' ? '.cif' : '-decifrada.txt');
}

// A file run's result, handed to the phone's share sheet where the browser has one for files.
let compartilhavel = null;

function oferece_compartilhar(arquivo) {
    compartilhavel = navigator.canShare && navigator.canShare({files: [arquivo]}) ? arquivo : null;
    $('compartilhar').hidden = !compartilhavel;
}

$('compartilhar').onclick = async () => {
    const arquivo = compartilhavel;
    if (!arquivo)
        return;
    try {
        await navigator.share({files: [arquivo]});
        mostra('estado', [{nome: arquivo.name}, ' foi compartilhado.'], false);
    } catch (e) {
        // Closing the share sheet is no failure: nothing was shared, as the user chose.
        if (e.name === 'AbortError')
            mostra('estado', ['Nada foi compartilhado.'], false);
        else
            mostra('estado', ['Não foi possível compartilhar ', {nome: arquivo.name}, '.'], true);
    }
};

// A result offered to download, and its blob: URL, which is let go when it is replaced.
function retira(id) {
    $(id).hidden = true;
    if (id === 'baixar') {
        compartilhavel = null;
        $('compartilhar').hidden = true;
    }
    if (enderecos[id])
        URL.revokeObjectURL(enderecos[id]);
    enderecos[id] = null;
}

function oferece(id, blob, nome) {
    retira(id);
    enderecos[id] = URL.createObjectURL(blob);
    const a = $(id);
    a.href = enderecos[id];
    a.download = nome;
    // One span: a flex box would trim the space between the word and the name.
    const rotulo = document.createElement('span');
    rotulo.append('Baixar ', Object.assign(document.createElement('bdi'), {textContent: nome}));
    a.replaceChildren(rotulo);
    a.hidden = false;
}

// The text box: its result follows the text once a button was pressed.
// A run goes on while the text changes: one more follows it, with the text as it is then.
function texto(comando) {
    modo_texto = comando;
    if (texto_rodando) {
        texto_de_novo = true;
        return;
    }
    texto_rodando = true;
    textos().finally(() => {
        texto_rodando = false;
    });
}

async function textos() {
    do {
        texto_de_novo = false;
        const valor = $('texto').value;
        const c = modo_texto;
        if (!valor) {
            $('resultado').value = '';
            retira('baixar-texto');
            mostra('estado-texto', [c === 'cifra' ? 'Digite ou cole um texto para cifrar.'
                                                  : 'Digite ou cole um texto para decifrar.'], true);
            continue;
        }
        const r = await pede('texto', {comando: c, texto: valor});
        if (r.falha) {
            $('resultado').value = '';
            retira('baixar-texto');
            mostra('estado-texto', ['A página não conseguiu rodar o trocaletra neste navegador.'], true);
            continue;
        }
        $('resultado').value = r.resultado;
        oferece('baixar-texto', new Blob([r.resultado], {type: 'text/plain;charset=utf-8'}),
            c === 'cifra' ? 'texto.cif' : 'texto-decifrado.txt');
        mostra('estado-texto', [c === 'cifra' ? 'Texto cifrado.' : 'Texto decifrado.'], false);
    } while (texto_de_novo);
}

// While a file runs, its file and its encoding stay as they were: the chooser, the drop
// zone, the encoding list and the buttons take nothing. The buttons stay focusable, so
// that the focus stays where the user pressed.
function ocupado(sim) {
    for (const b of botoes_de_arquivo)
        b.setAttribute('aria-disabled', sim ? 'true' : 'false');
    for (const id of ['arquivo', 'codificacao', 'gravar-enquanto'])
        $(id).disabled = sim;
    $('zona').classList.toggle('ocupada', sim);
    $('cancelar').hidden = !sim;
    $('progresso').hidden = !sim;
}

function falha_de_arquivo(r, nome, comando) {
    const o_que = comando === 'cifra' ? 'cifrado' : 'decifrado';
    switch (r.falha) {
    case 'mudou':
        return ['O arquivo ', {nome}, ' mudou ou sumiu depois de escolhido, e nada foi ', o_que,
            '. Escolha-o de novo.'];
    case 'invalido:utf-8':
        return ['O arquivo ', {nome}, ' não é UTF-8 válido. Escolha a codificação Windows-1252, ou automática.'];
    case 'invalido:utf-16le':
    case 'invalido:utf-16be':
        return ['O arquivo ', {nome}, ' não é UTF-16 válido. Escolha outra codificação.'];
    case 'gravar':
        return ['Não foi possível gravar o resultado de ', {nome}, '.'];
    default:
        return ['A página não conseguiu ler o arquivo ', {nome}, '.'];
    }
}

// From the press on, until the run has ended, no other run, choice or drop is taken,
// the save dialog's time included.
function do_arquivo(comando, botao) {
    if (rodando)
        return;
    if (!arquivo) {
        mostra('estado', ['Escolha um arquivo primeiro.'], true);
        return;
    }
    rodando = true;
    roda_arquivo(comando, botao, arquivo).finally(() => {
        rodando = false;
    });
}

async function roda_arquivo(comando, botao, escolhido) {
    const nome_lido = escolhido.arquivo.name;
    const nome = nome_do_resultado(nome_lido, comando);
    let destino = null;
    if ($('gravar-enquanto').checked && window.showSaveFilePicker) {
        try {
            destino = await window.showSaveFilePicker({suggestedName: nome});
        } catch (e) {
            mostra('estado', ['Nenhum lugar foi escolhido para o resultado: nada foi feito.'], false);
            return;
        }
    }
    retira('baixar');
    $('progresso').value = 0;
    ocupado(true);
    mostra('estado', [comando === 'cifra' ? 'Cifrando ' : 'Decifrando ', {nome: nome_lido}, '…'], false);
    // The run's file must be the one chosen: its fingerprint then is held against the run's own.
    const tirada = await impressao_do(escolhido);
    const r = tirada.impressao ? await pede_o_arquivo(escolhido, {
        comando,
        impressao: tirada.impressao,
        codificacao: $('codificacao').value,
        destino,
    }) : tirada;
    const com_foco = document.activeElement === $('cancelar') || document.activeElement === document.body;
    if (destino && (r.cancelado || r.falha))
        await desfaz(destino);
    ocupado(false);
    if (r.cancelado) {
        mostra('estado', ['Cancelado: nada de ', {nome: nome_lido}, ' foi gravado.'], false);
        if (com_foco)
            botao.focus();
        return;
    }
    if (r.falha) {
        mostra('estado', falha_de_arquivo(r, nome_lido, comando), true);
        if (com_foco)
            botao.focus();
        // On a narrow screen the message falls below the buttons, out of sight.
        $('estado').scrollIntoView({block: 'nearest'});
        return;
    }
    const feito = comando === 'cifra' ? 'Arquivo cifrado' : 'Arquivo decifrado';
    const lido = ', lido em ' + nomes_das_codificacoes[r.codificacao];
    if (r.gravado) {
        mostra('estado', [feito + lido + ', e gravado em ', {nome: destino.name}, '.'], false);
        return;
    }
    oferece('baixar', r.blob, nome);
    oferece_compartilhar(new File([r.blob], nome, {type: r.blob.type}));
    mostra('estado', [feito + lido + ': ', {nome}, ' está pronto para baixar.'], false);
    if (com_foco || document.activeElement === botao)
        $('baixar').focus();
}

// A run that wrote nothing to the file chosen for it leaves no file behind: the save
// dialog made it, empty, and the run's own writes are never kept unless it ends well.
// A cancelled run's worker held the file open: the browser lets it go a moment after.
async function desfaz(destino) {
    for (let vez = 0; vez < 20; vez++) {
        try {
            if ((await destino.getFile()).size === 0)
                await destino.remove();
            return;
        } catch (e) {
            await new Promise((pronto) => setTimeout(pronto, 100));
        }
    }
    // A file that cannot be looked at or removed stays as the dialog left it.
}

function escolhe(a) {
    if (rodando || !a)
        return;
    // Taken now, and held to when the file is read: a file that changed since is refused.
    // A fingerprint still being taken of the file chosen before is let go.
    if (trabalhadores.arquivo && trabalhadores.arquivo.espera)
        encerra('arquivo', {falha: 'trocado'});
    $('nome-do-arquivo').dataset.pronto = '0';
    arquivo = {arquivo: a, tamanho: a.size, modificado: a.lastModified, impressao: null};
    const pronto = arquivo;
    impressao_do(pronto).then(() => {
        if (arquivo === pronto)
            $('nome-do-arquivo').dataset.pronto = '1';
    });
    mostra('nome-do-arquivo', [{nome: a.name}], false);
    retira('baixar');
    mostra('estado', [], false);
}

$('cifrar-texto').onclick = () => texto('cifra');
$('decifrar-texto').onclick = () => texto('decifra');
$('texto').addEventListener('input', () => {
    if (modo_texto)
        texto(modo_texto);
});
$('cifrar-arquivo').onclick = () => do_arquivo('cifra', $('cifrar-arquivo'));
$('decifrar-arquivo').onclick = () => do_arquivo('decifra', $('decifrar-arquivo'));
// Emptied once taken, so that the same file chosen again is taken again, read anew.
$('arquivo').onchange = () => {
    escolhe($('arquivo').files[0]);
    $('arquivo').value = '';
};
$('cancelar').onclick = () => {
    if (rodando)
        encerra('arquivo', {cancelado: true});
};
if (window.showSaveFilePicker)
    $('gravar-direto').hidden = false;

$('usar-resultado').onclick = () => {
    if (!$('resultado').value) {
        mostra('estado-texto', ['Não há resultado para usar.'], true);
        return;
    }
    $('texto').value = $('resultado').value;
    $('resultado').value = '';
    retira('baixar-texto');
    modo_texto = null;
    mostra('estado-texto', ['O resultado está agora na caixa de texto: cifre-o ou decifre-o.'], false);
};

$('copiar').onclick = async () => {
    const valor = $('resultado').value;
    if (!valor) {
        mostra('estado-texto', ['Não há resultado para copiar.'], true);
        return;
    }
    let copiado = false;
    try {
        await navigator.clipboard.writeText(valor);
        copiado = true;
    } catch (e) {
        $('resultado').select();
        try {
            copiado = document.execCommand('copy');
        } catch (e2) {
            copiado = false;
        }
    }
    mostra('estado-texto', [copiado ? 'Resultado copiado.'
                                     : 'Não foi possível copiar: selecione o resultado e copie-o você mesmo.'], !copiado);
};

const zona = $('zona');
zona.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (!rodando)
        zona.classList.add('sobre');
});
zona.addEventListener('dragleave', () => zona.classList.remove('sobre'));
zona.addEventListener('drop', (e) => {
    e.preventDefault();
    zona.classList.remove('sobre');
    if (e.dataTransfer.files.length)
        escolhe(e.dataTransfer.files[0]);
});

// Served as the site, the page keeps itself for use with no network. When a new version
// takes over from the one this page came from, the page says so; a reload shows it.
if (document.querySelector('link[rel=manifest]') && navigator.serviceWorker) {
    const tinha = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (tinha)
            $('versao-nova').hidden = false;
    });
    navigator.serviceWorker.register('servico.js').catch(() => {});
    if (new URLSearchParams(location.search).has('recebido'))
        recebido();
}

// A file shared from another app, which the service worker kept: the file chosen.
async function recebido() {
    for (const nome of await caches.keys()) {
        const c = await caches.open(nome);
        const r = await c.match('compartilhado');
        if (r) {
            await c.delete('compartilhado');
            const tipo = r.headers.get('Content-Type') || '';
            escolhe(new File([await r.blob()], decodeURIComponent(r.headers.get('X-Nome') || 'compartilhado'), {type: tipo}));
            return;
        }
    }
}
$('atualizar').onclick = () => location.reload();
