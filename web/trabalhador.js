// The page's worker: runs the encodings of codificacoes/ (WebAssembly, emscripten's criaModulo)
// over a text or a file, block by block: the WebAssembly reads the text's encoding,
// composes it, filters it and writes it in the same encoding again.
//
// The page sends {wasm: bytes} once; for each file chosen {comando: "impressao", porta:
// MessagePort, tamanho}, answered {impressao: string}; then for each run {comando: "cifra"
// | "decifra", texto: string} or {comando, porta, tamanho, impressao, codificacao: "auto" |
// "utf-8" | "utf-16" | "windows-1252", destino: FileSystemFileHandle or none}. A file is
// read by the page, which not every browser lets a worker do: the worker asks the port
// {de: position} for the part that starts there, and the page answers {parte: ArrayBuffer}
// (empty at the end) or {falha: message}. A run's file must give the fingerprint it gave
// when chosen: some browsers read whatever the file holds by then, even mid-run. The
// worker answers {progresso: 0..1} while it reads, then {resultado: string} for a text,
// {blob: Blob, codificacao} or {gravado: true, codificacao} for a file, or {falha:
// message}. The page stops a run by ending the worker.
'use strict';

// As codificacoes/codificacoes.h numbers them.
const CODIGOS = {'auto': 0, 'utf-8': 1, 'utf-16': 2, 'windows-1252': 3};
const NOMES = {1: 'utf-8', 3: 'windows-1252', 4: 'utf-16le', 5: 'utf-16be'};
const TEXTO_INVALIDO = -1;
const RECOMECAR_EM_WINDOWS_1252 = -2;

// The output is gathered into a Blob at every JUNTA bytes, so that the worker holds no
// more of it than that.
const JUNTA = 1 << 24;

let modulo = null; // the WebAssembly instance: a promise of it

class Recusa extends Error {}

// A text is handed to the WebAssembly in parts of LEITURA bytes, as a file is read.
const LEITURA = 1 << 24;

// The whole text through the filter; `le()` gives the next bytes, as a Uint8Array (empty
// at the end), `grava(bytes)` takes each block written, `andou(bytes read)` is told of
// progress. Returns the encoding read, or null when it must be read again as Windows-1252.
async function filtra(m, comando, codificacao, le, grava, andou) {
    const bloco = m._bloco_web();
    m._inicia_web(comando === 'cifra' ? 1 : 0, CODIGOS[codificacao]);
    let lidos = 0;
    for (;;) {
        const lido = await le();
        const fim = lido.length === 0;
        for (let pos = 0; pos < lido.length || fim; pos += bloco) {
            const parte = lido.subarray(pos, pos + bloco);
            m.HEAPU8.set(parte, m._entrada_web());
            const n = m._converte_web(parte.length, fim ? 1 : 0);
            if (n === RECOMECAR_EM_WINDOWS_1252)
                return null;
            if (n === TEXTO_INVALIDO)
                throw new Recusa('invalido:' + NOMES[m._codificacao_web()]);
            if (n > 0) {
                const s = m._saida_web();
                try {
                    await grava(m.HEAPU8.subarray(s, s + n));
                } catch (e) {
                    throw new Recusa('gravar');
                }
            }
            if (fim)
                return NOMES[m._codificacao_web()];
            lidos += parte.length;
            andou(lidos);
        }
    }
}

async function texto(m, pedido) {
    const bytes = new TextEncoder().encode(pedido.texto);
    let pos = 0;
    // A mark at the start is a character of the text, as any other.
    const decodificador = new TextDecoder('utf-8', {ignoreBOM: true});
    let resultado = '';
    await filtra(
        m, pedido.comando, 'utf-8',
        () => {
            const parte = bytes.subarray(pos, pos + LEITURA);
            pos += parte.length;
            return parte;
        },
        (b) => {
            resultado += decodificador.decode(b, {stream: true});
        },
        () => {});
    return {resultado: resultado + decodificador.decode()};
}

// The file, part by part from its first byte, as the page reads it.
function leitor_de(pedido) {
    let pos = 0;
    let espera = null;
    pedido.porta.onmessage = (e) => espera(e.data);
    return async () => {
        const r = await new Promise((pronto) => {
            espera = pronto;
            pedido.porta.postMessage({de: pos});
        });
        if (r.falha)
            throw new Recusa(r.falha);
        pos += r.parte.byteLength;
        return new Uint8Array(r.parte);
    };
}

// Where a file's result goes: a file the user chose, written as it is made, or a Blob.
async function destino_de(pedido) {
    if (pedido.destino) {
        const w = await pedido.destino.createWritable();
        return {
            // The block is the WebAssembly's memory, which the next block writes over.
            grava: (b) => w.write(b.slice()),
            recomeca: async () => {
                await w.truncate(0);
                await w.seek(0);
            },
            fecha: async () => {
                await w.close();
                return {gravado: true};
            },
            desiste: () => w.abort(),
        };
    }
    // Each block is copied into one buffer, which goes into a Blob (a copy too) when full.
    const buffer = new Uint8Array(JUNTA);
    let usado = 0;
    let blobs = [];
    const junta = () => {
        if (usado) {
            blobs.push(new Blob([buffer.subarray(0, usado)]));
            usado = 0;
        }
        if (blobs.length > 64)
            blobs = [new Blob(blobs)];
    };
    return {
        grava: (b) => {
            if (usado + b.length > buffer.length)
                junta();
            buffer.set(b, usado);
            usado += b.length;
        },
        recomeca: () => {
            usado = 0;
            blobs = [];
        },
        fecha: (tipo) => {
            junta();
            return {blob: new Blob(blobs, {type: tipo})};
        },
        desiste: () => {},
    };
}

// The fingerprint of what the WebAssembly took since it was last started.
function resumo(m) {
    return m._resumo_web(1) + ':' + m._resumo_web(0);
}

async function impressao(m, pedido) {
    const le = leitor_de(pedido);
    const bloco = m._bloco_web();
    m._inicia_impressao_web();
    for (let lido = await le(); lido.length; lido = await le()) {
        for (let pos = 0; pos < lido.length; pos += bloco) {
            const parte = lido.subarray(pos, pos + bloco);
            m.HEAPU8.set(parte, m._entrada_web());
            m._impressao_web(parte.length);
        }
    }
    return {impressao: resumo(m)};
}

async function arquivo(m, pedido) {
    const destino = await destino_de(pedido);
    try {
        let ultimo = 0;
        const andou = (lidos) => {
            const agora = Date.now();
            if (agora - ultimo > 100) {
                ultimo = agora;
                postMessage({progresso: pedido.tamanho ? lidos / pedido.tamanho : 1});
            }
        };
        let codificacao = await filtra(m, pedido.comando, pedido.codificacao, leitor_de(pedido), destino.grava, andou);
        if (codificacao === null) {
            // The automatic choice took UTF-8 and the text proved not to be: it is read
            // again from its first byte, as Windows-1252.
            await destino.recomeca();
            postMessage({progresso: 0});
            codificacao = await filtra(m, pedido.comando, 'windows-1252', leitor_de(pedido), destino.grava, andou);
        }
        if (resumo(m) !== pedido.impressao)
            throw new Recusa('mudou');
        postMessage({progresso: 1});
        const tipo = 'text/plain;charset=' + codificacao.replace(/le$|be$/, '');
        return Object.assign(await destino.fecha(tipo), {codificacao});
    } catch (e) {
        await destino.desiste();
        throw e;
    }
}

// Each filter over a short text in each way of reading, as soon as the WebAssembly is
// there: the browser compiles a function for speed only once it has run for a while,
// and the first file's run would otherwise go all its length in the code compiled first.
async function aquece(m) {
    const texto = new TextEncoder().encode('Querida Conceição, até breve! 123\n'.repeat(1 << 13));
    for (const comando of ['cifra', 'decifra']) {
        for (const codificacao of ['utf-8', 'windows-1252', 'auto']) {
            let lido = false;
            const le = () => {
                const parte = lido ? new Uint8Array(0) : texto;
                lido = true;
                return parte;
            };
            await filtra(m, comando, codificacao, le, () => {}, () => {});
        }
    }
    return m;
}

onmessage = async (evento) => {
    const pedido = evento.data;
    if (pedido.wasm) {
        modulo = criaModulo({
            instantiateWasm(importacoes, recebe) {
                WebAssembly.instantiate(pedido.wasm, importacoes).then((i) => recebe(i));
                return {};
            },
        }).then(aquece);
        return;
    }
    try {
        const m = await modulo;
        if (pedido.comando === 'impressao')
            postMessage(await impressao(m, pedido));
        else
            postMessage(pedido.texto !== undefined ? await texto(m, pedido) : await arquivo(m, pedido));
    } catch (e) {
        postMessage({falha: e instanceof Recusa ? e.message : 'erro', detalhe: String(e)});
    }
};
