#!/usr/bin/python3
"""Times the web page next to the console program, and measures what it takes.

    bench/pagina.py [MIB [ROUNDS]]      defaults: 64 MiB, 5 rounds

Builds the page (cmake --workflow --preset web) and the console program's Release
build (build-bench/), makes a Latin-1 Portuguese-like text of MIB MiB, and times, round
by round, the console program and the page in Debian's headless chromium on it, for
CIFRA and DECIFRA: the page from the click to its download being ready, as a user
waits. Then the memory: the WebAssembly's (which the page reports), and the peak
resident memory of chromium's renderer, where the page and its worker run, and of its
browser process, which keeps the result, for a file of 16 MiB and one of 1 GiB.

Needs what tests/pagina.py needs (chromium, chromium-driver, python3-selenium) and
what the web preset needs (emscripten). The files go to TMPDIR.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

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


def segundos_do_console(comando, entrada):
    t0 = time.monotonic()
    roda(programa, comando, entrada, os.path.join(pasta, 'console.saida'))
    return time.monotonic() - t0


class Medida(pagina.Pagina):
    """The browser tests' set-up, one browser for all the measures."""

    def runTest(self):
        pass

    def segundos(self, comando, entrada):
        # The file chosen, then the time from the click to the download being offered.
        self.el('arquivo').send_keys(entrada)
        pagina.Select(self.el('codificacao')).select_by_value('windows-1252')
        self.navegador.execute_script("document.getElementById('baixar').hidden = true")
        t0 = time.monotonic()
        self.el('cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo').click()
        self.espera(lambda: self.estado()[1] or self.el('baixar').is_displayed(), 'the run')
        t = time.monotonic() - t0
        assert not self.estado()[1], self.estado()[0]
        return t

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
    for tamanho in (16 << 20, 1 << 30):
        m.setUp()
        arquivo = texto(tamanho)
        m.segundos('CIFRA', arquivo)
        wasm = m.el('estado').get_attribute('data-memoria')
        renderizador, navegador = m.pico()
        print('%5d MiB: WebAssembly memory %s; peak resident memory: renderer %d KiB, browser %d KiB' % (
            tamanho >> 20, wasm, renderizador, navegador))
        os.remove(arquivo)
        m.doCleanups()
finally:
    m.doCleanups()
    shutil.rmtree(pasta, True)
