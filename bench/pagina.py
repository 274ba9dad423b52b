#!/usr/bin/python3
"""Times the web page next to the console program, and measures what it takes.

    bench/pagina.py [MIB [ROUNDS]]      defaults: 64 MiB, 5 rounds

Builds the page (cmake --workflow --preset web) and the console program's Release
build (build-bench/), makes a Latin-1 Portuguese-like text of MIB MiB, and times, round
by round, the console program and the page in Debian's headless chromium on it, for
CIFRA and DECIFRA: the page from the click to its download being ready, as a user
waits. Then the memory: the WebAssembly's (which the page reports), and the peak
resident memory of chromium's renderer, where the page and its worker run, and of its
browser process, which keeps the result, for files of 16 MiB, 256 MiB and 1 GiB.

Needs what tests/pagina.py needs (chromium, chromium-driver, python3-selenium) and
what the web preset needs (emscripten). The files go to TMPDIR.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import trio
from trio_websocket import open_websocket_url

raiz = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
sys.path.insert(0, os.path.join(raiz, 'tests'))
import pagina  # noqa: E402  the browser tests' harness

mib = int(sys.argv[1]) if len(sys.argv) > 1 else 64
rodadas = int(sys.argv[2]) if len(sys.argv) > 2 else 5


def roda(*comando, **opcoes):
    subprocess.run(comando, check=True, stdout=subprocess.DEVNULL, **opcoes)


print('building the page and the console program (Release)', file=sys.stderr)
roda('cmake', '--workflow', '--preset', 'web', cwd=raiz)
roda('cmake', '-S', raiz, '-B', os.path.join(raiz, 'build-bench'), '-DCMAKE_BUILD_TYPE=Release')
roda('cmake', '--build', os.path.join(raiz, 'build-bench'), '--target', 'trocaletra')
programa = os.path.join(raiz, 'build-bench', 'trocaletra')

pasta = tempfile.mkdtemp(prefix='trocaletra-bench-')


def texto(n):
    with open(os.path.join(raiz, 'exemplos', 'carta.txt'), 'rb') as f:
        bloco = f.read()
    caminho = os.path.join(pasta, 'texto-%d.txt' % n)
    with open(caminho, 'wb') as f:
        for _ in range(n // len(bloco)):
            f.write(bloco)
        f.write(bloco[:n % len(bloco)])
    return caminho


async def heap_do_trabalhador(endereco, fim):
    """The peak, until `fim` is set, of the worker's JS heap and of the ArrayBuffers it
    holds, in bytes, asked of chromium's DevTools (debuggerAddress) every 20 ms."""
    versao = json.load(urllib.request.urlopen('http://%s/json/version' % endereco))
    async with open_websocket_url(versao['webSocketDebuggerUrl'], max_message_size=2**24) as ws:
        numero = 0

        async def pede(metodo, params=None, sessao=None):
            nonlocal numero
            numero += 1
            mensagem = {'id': numero, 'method': metodo, 'params': params or {}}
            if sessao:
                mensagem['sessionId'] = sessao
            await ws.send_message(json.dumps(mensagem))
            while True:
                r = json.loads(await ws.get_message())
                if r.get('id') == numero:
                    return r.get('result', {})

        sessao = None
        pico = [0, 0]
        while not fim.is_set():
            if sessao is None:
                for alvo in (await pede('Target.getTargets'))['targetInfos']:
                    if alvo['type'] == 'worker':
                        sessao = (await pede('Target.attachToTarget', {'targetId': alvo['targetId'],
                                                                       'flatten': True}))['sessionId']
            if sessao:
                uso = await pede('Runtime.getHeapUsage', sessao=sessao)
                pico = [max(pico[0], uso.get('usedSize', 0)), max(pico[1], uso.get('backingStorageSize', 0))]
            await trio.sleep(0.02)
        return pico


def segundos_do_console(comando, entrada):
    t0 = time.monotonic()
    roda(programa, comando, entrada, os.path.join(pasta, 'console.saida'))
    return time.monotonic() - t0


class Medida(pagina.Pagina):
    """The browser tests' set-up, one browser for all the measures."""

    def runTest(self):
        pass

    # Clicks the button `arguments[0]` and answers, in ms, when the download is offered or
    # the run refused: timed in the page, so that the driver's own round trips are not.
    CRONOMETRO = """
        const [botao, feito] = arguments;
        const baixar = document.getElementById('baixar'), estado = document.getElementById('estado');
        baixar.hidden = true;
        estado.dataset.falha = '0';
        const t0 = performance.now();
        const observador = new MutationObserver(() => {
            if (!baixar.hidden || estado.dataset.falha === '1') {
                observador.disconnect();
                feito(estado.dataset.falha === '1' ? -1 : performance.now() - t0);
            }
        });
        observador.observe(document.body, {subtree: true, attributes: true, childList: true, characterData: true});
        document.getElementById(botao).click();"""

    def segundos(self, comando, entrada):
        """The file chosen, then the time from the click to the download being offered."""
        self.el('arquivo').send_keys(entrada)
        pagina.Select(self.el('codificacao')).select_by_value('windows-1252')
        self.navegador.set_script_timeout(pagina.LIMITE)
        ms = self.navegador.execute_async_script(self.CRONOMETRO,
                                                 'cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo')
        assert ms >= 0, self.estado()[0]
        return ms / 1000

    def pico(self):
        """Peak resident memory (KiB) of chromium's renderer and of its browser process."""
        processos = subprocess.run(['ps', '-eo', 'pid,args'], capture_output=True, text=True).stdout.splitlines()
        renderizador = navegador = 0
        for linha in processos:
            pid, _, args = linha.strip().partition(' ')
            if self.pasta not in args or 'chromium' not in args:
                continue
            with open('/proc/%s/status' % pid) as f:
                hwm = next(int(l.split()[1]) for l in f if l.startswith('VmHWM'))
            if '--type=renderer' in args:
                renderizador = max(renderizador, hwm)
            elif '--type=' not in args:
                navegador = max(navegador, hwm)
        return renderizador, navegador


pagina.ARGS = type('Args', (), {'pagina': os.path.join(raiz, 'build-web', 'trocaletra.html'),
                                'programa': programa, 'artefatos': pasta})
entrada = texto(mib << 20)
cifrado = os.path.join(pasta, 'texto.cif')
roda(programa, 'CIFRA', entrada, cifrado)

m = Medida()
m.setUp()
try:
    tempos = {c: ([], []) for c in ('CIFRA', 'DECIFRA')}
    print('timing %d rounds on %d MiB' % (rodadas, mib), file=sys.stderr)
    for r in range(rodadas):
        for comando, arquivo in (('CIFRA', entrada), ('DECIFRA', cifrado)):
            console, navegador = tempos[comando]
            console.append(segundos_do_console(comando, arquivo))
            # Each choice of a file is a new path: a link to the same bytes.
            copia = m.arquivo(os.path.basename(arquivo), b'')
            os.remove(copia)
            os.link(arquivo, copia)
            navegador.append(m.segundos(comando, copia))
    print()
    print('trocaletra web page benchmark: %d MiB, %d rounds, %d cores, %s' % (mib, rodadas, os.cpu_count(),
                                                                             ' '.join(os.uname()[::4])))
    print()
    print('%-10s %14s %14s %22s' % ('', 'console', 'page', 'ratio (min-max)'))
    for comando, (console, navegador) in tempos.items():
        razoes = sorted(n / c for n, c in zip(navegador, console))
        print('%-10s %12.3f s %12.3f s %10.2f (%.2f-%.2f)' % (comando, statistics.median(console),
                                                           statistics.median(navegador),
                                                           statistics.median(razoes), razoes[0], razoes[-1]))
    print()
    # A browser of its own for each size, so that each peak is that run's.
    m.doCleanups()
    print('%8s %14s %16s %20s %16s %16s' % ('file', 'WebAssembly', 'worker heap', 'worker ArrayBuffers',
                                             'renderer RSS', 'browser RSS'))
    for tamanho in (16 << 20, 256 << 20, 1 << 30):
        m.setUp()
        arquivo = texto(tamanho)
        fim = threading.Event()
        picos = []
        vigia = threading.Thread(target=lambda: picos.append(trio.run(
            heap_do_trabalhador, m.navegador.capabilities['goog:chromeOptions']['debuggerAddress'], fim)))
        vigia.start()
        try:
            m.segundos('CIFRA', arquivo)
        finally:
            fim.set()
            vigia.join()
        wasm = json.loads(m.el('estado').get_attribute('data-memoria'))['wasm']
        renderizador, navegador = m.pico()
        heap, buffers = picos[0]
        print('%4d MiB %10d KiB %12d KiB %16d KiB %12d KiB %12d KiB' % (
            tamanho >> 20, wasm >> 10, heap >> 10, buffers >> 10, renderizador, navegador))
        os.remove(arquivo)
        m.doCleanups()
    print('(peaks during a CIFRA of each file; the result stays in the browser process until downloaded)')
finally:
    m.doCleanups()
    shutil.rmtree(pasta, True)
