// The page's worker: runs the cipher of cipher/ (WebAssembly, emscripten's criaModulo)
// over a text or a file, whose encoding it turns into the single bytes that the cipher
// reads and writes, and back. The bytes never pass through the page's own code.
//
// The page sends {wasm: bytes} once, then for each run {comando: "cifra" | "decifra",
// texto: string} or {comando, arquivo: File, codificacao: "auto" | "utf-8" |
// "windows-1252"}. The worker answers {progresso: 0..1} while it reads, then
// {resultado: string} for a text, {blob: Blob, codificacao} for a file, or {falha:
// message} with nothing else.
'use strict';

// The file is read in blocks of this size, so that the memory a run takes does not grow
// with the file; each read of a file costs the browser a round trip, so not too small.
const BLOCO = 1 << 24;

// Windows-1252 at 0x80-0x9F, as the WHATWG encoding standard has it: the character of
// each byte. Every other byte is the Latin-1 character of the same number.
const ALTOS_1252 = [
    0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d,
    0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d,
    0x17e, 0x178,
];

// A character that Windows-1252 lacks (an emoji, a letter of another script) is no byte
// the cipher can read: it goes round it. The cipher reads MARCA in its place, which no
// rule of the cipher changes, and the character waits in a queue until MARCA comes out
// again, in the same place, since the cipher keeps the order of what it passes. U+0081,
// whose byte MARCA is, takes the same way round.
const MARCA = 0x81;

// The byte of each UTF-16 unit that Windows-1252 has, or -1.
const BYTE_DE = new Int16Array(0x10000).fill(-1);
// The UTF-8 of each byte's character.
const UTF8_DE = [];
for (let b = 0; b < 256; b++) {
    const c = b >= 0x80 && b < 0xa0 ? ALTOS_1252[b - 0x80] : b;
    BYTE_DE[c] = b;
    UTF8_DE.push(new TextEncoder().encode(String.fromCharCode(c)));
}
BYTE_DE[MARCA] = -1;

let modulo = null; // the WebAssembly, compiled once: a promise of it

// The characters that go round the cipher, in their order.
class Fila {
    constructor() {
        this.itens = [];
        this.inicio = 0;
    }
    poe(s) {
        this.itens.push(s);
    }
    tira() {
        const s = this.itens[this.inicio++];
        if (this.inicio > 4096 && this.inicio * 2 > this.itens.length) {
            this.itens = this.itens.slice(this.inicio);
            this.inicio = 0;
        }
        return s;
    }
}

// Unicode text into the bytes the cipher reads: each character that Windows-1252 has
// as its byte, any other as MARCA, with the character put in the queue.
function bytes_do_texto(texto, fila) {
    const bytes = new Uint8Array(texto.length);
    let n = 0;
    for (let i = 0; i < texto.length; i++) {
        const u = texto.charCodeAt(i);
        const b = BYTE_DE[u];
        if (b >= 0) {
            bytes[n++] = b;
            continue;
        }
        // A surrogate pair is one character, and goes round as one.
        const par = u >= 0xd800 && u < 0xdc00 && i + 1 < texto.length;
        const fim = par && texto.charCodeAt(i + 1) >= 0xdc00 && texto.charCodeAt(i + 1) < 0xe000 ? i + 2 : i + 1;
        fila.poe(texto.slice(i, fim));
        i = fim - 1;
        bytes[n++] = MARCA;
    }
    return bytes.subarray(0, n);
}

// The bytes the cipher writes into UTF-8: each byte as its character's UTF-8, MARCA as
// the character that waits for it.
const codificador = new TextEncoder();
function utf8_dos_bytes(bytes, fila) {
    const saida = new Uint8Array(bytes.length * 4);
    let n = 0;
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        if (b < 0x80) {
            saida[n++] = b;
        } else {
            const u = b === MARCA ? codificador.encode(fila.tira()) : UTF8_DE[b];
            saida.set(u, n);
            n += u.length;
        }
    }
    return saida.subarray(0, n);
}

// The file's encoding, by the rule the page states: UTF-8 when the file is valid UTF-8
// and has a byte of 0x80 or more, Windows-1252 otherwise.
function adivinha(arquivo, leitor) {
    const decodificador = new TextDecoder('utf-8', {fatal: true, ignoreBOM: true});
    let alto = false;
    try {
        for (let pos = 0; pos < arquivo.size; pos += BLOCO) {
            const bloco = new Uint8Array(leitor.readAsArrayBuffer(arquivo.slice(pos, pos + BLOCO)));
            decodificador.decode(bloco, {stream: true});
            for (let i = 0; !alto && i < bloco.length; i++)
                alto = bloco[i] >= 0x80;
        }
        decodificador.decode();
    } catch (e) {
        return 'windows-1252';
    }
    return alto ? 'utf-8' : 'windows-1252';
}

// Where the cipher reads from: the bytes of a text, or of a file read block by block,
// through the encoding given. lido() tells how far it has come, 0..1.
function fonte_de(pedido, codificacao, fila) {
    if (pedido.texto !== undefined) {
        let pos = 0;
        const total = pedido.texto.length;
        return {
            proximo() {
                if (pos >= total)
                    return null;
                // A block never ends between the two halves of a surrogate pair.
                let fim = Math.min(pos + BLOCO, total);
                const u = pedido.texto.charCodeAt(fim - 1);
                if (fim < total && u >= 0xd800 && u < 0xdc00)
                    fim--;
                const parte = pedido.texto.slice(pos, fim);
                pos = fim;
                return bytes_do_texto(parte, fila);
            },
            lido: () => (total ? Math.min(pos, total) / total : 1),
        };
    }
    const arquivo = pedido.arquivo;
    const leitor = new FileReaderSync();
    // ignoreBOM keeps a BOM as the character it is, which then passes unchanged.
    const decodificador = codificacao === 'utf-8' ? new TextDecoder('utf-8', {fatal: true, ignoreBOM: true}) : null;
    let pos = 0;
    return {
        proximo() {
            if (pos >= arquivo.size) {
                if (!decodificador)
                    return null;
                // The end of the file ends a character too: bytes left of one are invalid.
                const resto = decodificador.decode();
                return resto.length ? bytes_do_texto(resto, fila) : null;
            }
            const bloco = new Uint8Array(leitor.readAsArrayBuffer(arquivo.slice(pos, pos + BLOCO)));
            pos += bloco.length;
            if (bloco.length === 0)
                throw new Error('o arquivo terminou antes do seu tamanho');
            return decodificador ? bytes_do_texto(decodificador.decode(bloco, {stream: true}), fila) : bloco;
        },
        lido: () => (arquivo.size ? pos / arquivo.size : 1),
    };
}

// Where the cipher writes to: Blob parts, gathered in a Blob at every BLOCO bytes, so
// that the worker holds no more of the text than that.
function destino_de(codificacao, fila) {
    let partes = [];
    let blobs = [];
    let guardado = 0;
    const junta = () => {
        if (partes.length) {
            blobs.push(new Blob(partes));
            partes = [];
            guardado = 0;
        }
        if (blobs.length > 64)
            blobs = [new Blob(blobs)];
    };
    return {
        grava(bytes) {
            const parte = codificacao === 'utf-8' ? utf8_dos_bytes(bytes, fila) : bytes.slice();
            partes.push(parte);
            guardado += parte.length;
            if (guardado >= BLOCO)
                junta();
        },
        blob(tipo) {
            junta();
            return new Blob(blobs, {type: tipo});
        },
    };
}

// One run of a filter, in a module instance of its own. Its input and output are two
// devices whose reads and writes call the source and the destination: a failure to
// read (the file gone, or invalid UTF-8) is the program's read error, EIO.
async function roda(pedido, codificacao) {
    const fila = new Fila();
    const fonte = fonte_de(pedido, codificacao, fila);
    const destino = destino_de(codificacao, fila);
    const mensagens = [];
    let utf8_invalido = false;
    let ultimo_aviso = 0;
    const instancia = await criaModulo({
        noInitialRun: true,
        print: (linha) => mensagens.push(linha),
        printErr: (linha) => mensagens.push(linha),
        instantiateWasm(importacoes, recebe) {
            modulo.then((m) => WebAssembly.instantiate(m, importacoes)).then((i) => recebe(i));
            return {};
        },
    });
    const FS = instancia.FS;
    let pendente = new Uint8Array(0);
    FS.registerDevice(FS.makedev(64, 0), {
        read(stream, buffer, offset, length) {
            try {
                while (pendente.length === 0) {
                    const bloco = fonte.proximo();
                    if (bloco === null)
                        return 0;
                    pendente = bloco;
                }
            } catch (e) {
                utf8_invalido = e instanceof TypeError;
                throw new FS.ErrnoError(29);
            }
            // Into HEAP8 through a view of bytes: a copy between arrays of one type is a
            // block copy, between signed and unsigned elements a conversion of each.
            const n = Math.min(length, pendente.length);
            new Uint8Array(buffer.buffer, buffer.byteOffset + offset, n).set(pendente.subarray(0, n));
            pendente = pendente.subarray(n);
            const agora = Date.now();
            if (agora - ultimo_aviso > 100 && !pedido.aquecimento) {
                ultimo_aviso = agora;
                postMessage({progresso: fonte.lido()});
            }
            return n;
        },
    });
    FS.registerDevice(FS.makedev(64, 1), {
        // The buffer is emscripten's HEAP8, whose elements are signed: read as bytes.
        write(stream, buffer, offset, length) {
            destino.grava(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
            return length;
        },
    });
    FS.mkdev('/dev/entrada', FS.makedev(64, 0));
    FS.mkdev('/dev/saida', FS.makedev(64, 1));
    let status;
    try {
        status = pedido.comando === 'cifra' ? instancia._cifra() : instancia._decifra();
    } catch (e) {
        if (e.name !== 'ExitStatus')
            throw e;
        status = e.status;
    }
    const memoria = {wasm: instancia.HEAPU8.length};
    if (utf8_invalido)
        return {falha: 'O arquivo não é UTF-8 válido. Escolha a codificação Windows-1252, ou automática.', memoria};
    if (status !== 0)
        return {falha: mensagens.join('\n') || 'O arquivo não pôde ser lido até o fim.', memoria};
    if (!pedido.aquecimento)
        postMessage({progresso: 1});
    return {destino, memoria};
}

// A run of each filter over a short text as soon as the WebAssembly is there: the
// browser compiles a function for speed only once it has run for a while, and each run
// of a filter is one call, which would go all its length in the code compiled first.
async function aquece() {
    const texto = 'Querida Conceição, até breve! 123\n'.repeat(1 << 13);
    await roda({comando: 'cifra', texto, aquecimento: true}, 'utf-8');
    await roda({comando: 'decifra', texto, aquecimento: true}, 'utf-8');
}
let aquecido = null;

onmessage = async (evento) => {
    const pedido = evento.data;
    if (pedido.wasm) {
        modulo = WebAssembly.compile(pedido.wasm);
        aquecido = aquece().catch(() => {});
        return;
    }
    await aquecido;
    try {
        if (pedido.texto !== undefined) {
            const r = await roda(pedido, 'utf-8');
            if (r.falha)
                postMessage({falha: r.falha});
            else
                postMessage({resultado: await r.destino.blob('text/plain').text(), memoria: r.memoria});
            return;
        }
        const codificacao =
            pedido.codificacao === 'auto' ? adivinha(pedido.arquivo, new FileReaderSync()) : pedido.codificacao;
        const r = await roda(pedido, codificacao);
        if (r.falha) {
            postMessage({falha: r.falha, memoria: r.memoria});
            return;
        }
        const tipo = 'text/plain;charset=' + codificacao;
        postMessage({blob: r.destino.blob(tipo), codificacao, memoria: r.memoria});
    } catch (e) {
        postMessage({falha: 'O arquivo não pôde ser lido: ' + e.message});
    }
};
