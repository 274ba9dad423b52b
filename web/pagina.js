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
let rodando = null; // the file run going on: {resolve}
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

// One run in a worker; resolves with its last answer, the progress shown meanwhile.
async function pede(qual, pedido) {
    const t = trabalhador(qual);
    await t.pronto;
    return new Promise((resolve) => {
        if (qual === 'arquivo')
            rodando.resolve = resolve;
        t.onmessage = (e) => {
            if (e.data.progresso !== undefined) {
                $('progresso').value = e.data.progresso;
                return;
            }
            resolve(e.data);
        };
        t.onerror = (e) => {
            e.preventDefault();
            t.terminate();
            trabalhadores[qual] = null;
            resolve({falha: 'erro'});
        };
        t.postMessage(pedido);
    });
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

// A result offered to download, and its blob: URL, which is let go when it is replaced.
function retira(id) {
    $(id).hidden = true;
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
    rodando = {resolve: null};
    roda_arquivo(comando, botao, arquivo).finally(() => {
        rodando = null;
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
    const r = await pede('arquivo', {
        comando,
        arquivo: escolhido.arquivo,
        tamanho: escolhido.tamanho,
        modificado: escolhido.modificado,
        codificacao: $('codificacao').value,
        destino,
    });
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
        return;
    }
    const feito = comando === 'cifra' ? 'Arquivo cifrado' : 'Arquivo decifrado';
    const lido = ', lido em ' + nomes_das_codificacoes[r.codificacao];
    if (r.gravado) {
        mostra('estado', [feito + lido + ', e gravado em ', {nome: destino.name}, '.'], false);
        return;
    }
    oferece('baixar', r.blob, nome);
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
    arquivo = {arquivo: a, tamanho: a.size, modificado: a.lastModified};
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
    if (!rodando || !rodando.resolve)
        return;
    trabalhadores.arquivo.terminate();
    trabalhadores.arquivo = null;
    rodando.resolve({cancelado: true});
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

// Served as the site, the page keeps itself for use with no network.
if (document.querySelector('link[rel=manifest]') && navigator.serviceWorker)
    navigator.serviceWorker.register('servico.js').catch(() => {});
