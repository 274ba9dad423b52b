// The page: its controls, and the worker that runs the cipher. The worker's code and the
// WebAssembly are blocks of this page; it makes no request of any kind.
'use strict';

const $ = (id) => document.getElementById(id);
const botoes = ['cifrar-texto', 'decifrar-texto', 'cifrar-arquivo', 'decifrar-arquivo'].map($);
const nomes_das_codificacoes = {'utf-8': 'UTF-8', 'windows-1252': 'Windows-1252'};

let trabalhador = null;
let arquivo = null;
let endereco = null; // the blob: URL offered to download

function estado(texto, falha) {
    $('estado').textContent = texto;
    $('estado').dataset.falha = falha ? '1' : '0';
}

function ocupado(sim) {
    for (const b of botoes)
        b.disabled = sim;
}

// The worker, made from the page's own block of its code, and given the WebAssembly once.
function cria_trabalhador() {
    const codigo = new Blob([$('codigo-do-trabalhador').textContent], {type: 'text/javascript'});
    const t = new Worker(URL.createObjectURL(codigo));
    const base64 = $('webassembly').textContent.trim();
    const wasm = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    t.postMessage({wasm}, [wasm.buffer]);
    return t;
}

// One run in the worker; resolves with its last answer, the progress shown meanwhile.
function pede(pedido) {
    trabalhador = trabalhador || cria_trabalhador();
    return new Promise((resolve) => {
        trabalhador.onmessage = (e) => {
            if (e.data.progresso !== undefined) {
                $('progresso').value = e.data.progresso;
                return;
            }
            resolve(e.data);
        };
        trabalhador.onerror = (e) => {
            e.preventDefault();
            trabalhador = null;
            resolve({falha: 'A página não conseguiu rodar o trocaletra neste navegador.'});
        };
        trabalhador.postMessage(pedido);
    });
}

// The name of the result: a final .txt (or .cif when deciphering), in any case,
// replaced; otherwise the new extension added.
function nome_do_resultado(nome, comando) {
    const de = comando === 'cifra' ? '.txt' : '.cif';
    const para = comando === 'cifra' ? '.cif' : '.txt';
    const base = nome.toLowerCase().endsWith(de) ? nome.slice(0, -de.length) : nome;
    return base + para;
}

async function texto(comando) {
    ocupado(true);
    estado(comando === 'cifra' ? 'Cifrando…' : 'Decifrando…', false);
    const r = await pede({comando, texto: $('texto').value});
    ocupado(false);
    if (r.falha) {
        $('resultado').value = '';
        estado(r.falha, true);
        return;
    }
    $('resultado').value = r.resultado;
    estado(comando === 'cifra' ? 'Texto cifrado.' : 'Texto decifrado.', false);
}

// The result offered to download, and its blob: URL, which is let go when it is replaced.
function retira_resultado() {
    $('baixar').hidden = true;
    if (endereco)
        URL.revokeObjectURL(endereco);
    endereco = null;
}

function oferece_resultado(blob, nome) {
    retira_resultado();
    endereco = URL.createObjectURL(blob);
    $('baixar').href = endereco;
    $('baixar').download = nome;
    $('baixar').textContent = 'Baixar ' + nome;
    $('baixar').hidden = false;
}

async function do_arquivo(comando) {
    if (!arquivo) {
        estado('Escolha um arquivo primeiro.', true);
        return;
    }
    ocupado(true);
    retira_resultado();
    $('progresso').value = 0;
    $('progresso').hidden = false;
    estado((comando === 'cifra' ? 'Cifrando ' : 'Decifrando ') + arquivo.name + '…', false);
    const r = await pede({comando, arquivo, codificacao: $('codificacao').value});
    ocupado(false);
    $('progresso').hidden = true;
    if (r.falha) {
        estado(r.falha, true);
        return;
    }
    // What the run took, for whoever measures the page: the WebAssembly's memory, in bytes.
    $('estado').dataset.memoria = JSON.stringify(r.memoria || {});
    const nome = nome_do_resultado(arquivo.name, comando);
    oferece_resultado(r.blob, nome);
    estado(
        (comando === 'cifra' ? 'Arquivo cifrado' : 'Arquivo decifrado') + ', lido em ' +
            nomes_das_codificacoes[r.codificacao] + ': ' + nome + ' está pronto para baixar.',
        false);
}

function escolhe(a) {
    arquivo = a || null;
    $('nome-do-arquivo').textContent = arquivo ? arquivo.name : 'Nenhum arquivo escolhido.';
    $('baixar').hidden = true;
}

$('cifrar-texto').onclick = () => texto('cifra');
$('decifrar-texto').onclick = () => texto('decifra');
$('cifrar-arquivo').onclick = () => do_arquivo('cifra');
$('decifrar-arquivo').onclick = () => do_arquivo('decifra');
$('arquivo').onchange = () => escolhe($('arquivo').files[0]);

$('copiar').onclick = async () => {
    try {
        await navigator.clipboard.writeText($('resultado').value);
    } catch (e) {
        $('resultado').select();
        document.execCommand('copy');
    }
    estado('Resultado copiado.', false);
};

const zona = $('zona');
zona.addEventListener('dragover', (e) => {
    e.preventDefault();
    zona.classList.add('sobre');
});
zona.addEventListener('dragleave', () => zona.classList.remove('sobre'));
zona.addEventListener('drop', (e) => {
    e.preventDefault();
    zona.classList.remove('sobre');
    if (e.dataTransfer.files.length)
        escolhe(e.dataTransfer.files[0]);
});
