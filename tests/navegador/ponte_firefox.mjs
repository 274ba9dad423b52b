// Drives Debian's firefox-esr for tests/pagina.py, which asks in lines of JSON on standard
// input and is answered, one line for each, on standard output: Firefox has no classic
// WebDriver here (Debian has no geckodriver), and puppeteer-core speaks WebDriver BiDi to
// it, the protocol Firefox itself serves.
//
//     node ponte_firefox.mjs FIREFOX PROFILE DOWNLOADS light|dark
//
// Each ask is {op, ...}; each answer {valor} or {erro}. Elements are numbers, which stand
// for puppeteer's handles; in a script's arguments, {elemento: number}.
import {createInterface} from 'node:readline';

import puppeteer from 'puppeteer-core';

const [firefox, perfil, baixados, esquema] = process.argv.slice(2);

// Selenium's codes for the keys the cases press, as puppeteer names them.
const TECLAS = {'\ue003': 'Backspace', '\ue004': 'Tab', '\ue007': 'Enter'};

// The page's elements, by number.
const elementos = [];
const guarda = (h) => (h ? elementos.push(h) - 1 : null);
const elemento = (n) => {
    if (!elementos[n])
        throw new Error('no such element ' + n);
    return elementos[n];
};
const argumento = (a) => (a && typeof a === 'object' && 'elemento' in a ? elemento(a.elemento) : a);

// A script as Selenium runs one: a function body that reads `arguments`, and for an
// asynchronous one, whose last argument is the callback that ends it.
function funcao(codigo, assincrono) {
    if (!assincrono)
        return new Function(codigo);
    return new Function('...a', 'return new Promise((feito) => (function () {' + codigo + '}).apply(null, [...a, feito]));');
}

const operacoes_de = (navegador, pagina) => ({
    abre: async ({endereco}) => {
        await pagina.goto(endereco, {waitUntil: 'load'});
    },
    recarrega: async () => {
        await pagina.reload({waitUntil: 'load'});
    },
    titulo: () => pagina.title(),
    roda: ({codigo, argumentos, assincrono}) =>
        pagina.evaluate(funcao(codigo, assincrono), ...argumentos.map(argumento)),
    procura: async ({seletor}) => guarda(await pagina.$(seletor)),
    // The callback runs in the page, where `document` is.
    // eslint-disable-next-line no-undef
    ativo: async () => guarda((await pagina.evaluateHandle(() => document.activeElement)).asElement()),
    clica: ({el}) => elemento(el).click(),
    digita: async ({el, texto}) => {
        const h = elemento(el);
        for (const c of texto) {
            if (TECLAS[c])
                await h.press(TECLAS[c]);
            else
                await h.type(c);
        }
    },
    envia: ({el, caminho}) => elemento(el).uploadFile(caminho),
    seleciona: async ({el, valor}) => {
        await elemento(el).select(valor);
    },
    tela: ({largura, altura}) => pagina.setViewport({width: largura, height: altura}),
    captura: async ({caminho}) => {
        await pagina.screenshot({path: caminho});
    },
    fecha: () => navegador.close(),
});


async function principal() {
    const navegador = await puppeteer.launch({
        browser: 'firefox',
        executablePath: firefox,
        headless: true,
        userDataDir: perfil,
        defaultViewport: {width: 1280, height: 900},
        extraPrefsFirefox: {
            // Downloads saved in the case's folder, asked nothing.
            'browser.download.dir': baixados,
            'browser.download.folderList': 2,
            'browser.download.useDownloadDir': true,
            'browser.download.always_ask_before_handling_new_types': false,
            'browser.download.alwaysOpenPanel': false,
            'browser.download.start_downloads_in_tmp_dir': false,
            // The colour scheme the page is asked for: 0 dark, 1 light.
            'layout.css.prefers-color-scheme.content-override': esquema === 'dark' ? 0 : 1,
        },
    });
    const [pagina] = await navegador.pages();
    const operacoes = operacoes_de(navegador, pagina);
    for await (const linha of createInterface({input: process.stdin})) {
        const pedido = JSON.parse(linha);
        let resposta;
        try {
            const valor = await operacoes[pedido.op](pedido);
            resposta = {valor: valor === undefined ? null : valor};
        } catch (e) {
            resposta = {erro: String(e && e.stack ? e.stack : e)};
        }
        process.stdout.write(JSON.stringify(resposta) + '\n');
        if (pedido.op === 'fecha')
            break;
    }
}

principal();
