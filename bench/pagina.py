#!/usr/bin/python3
"""Times the web page next to the console program, and measures what it takes.

    bench/pagina.py [ROUNDS [MIB...]]      defaults: 11 rounds, 64 256 1024 MiB

Builds the page (cmake --workflow --preset web) and the console program's Release
build (build-bench/), makes a Portuguese text of each size, in Windows-1252 and in
UTF-8, and times, round by round, the console program and then the page in Debian's
headless chromium on it, for CIFRA and DECIFRA, the page reading "automática": from
the click to its download being ready, as a user waits, and before it the time the
page takes to take the file when it is chosen (its fingerprint). Then the memory of
the whole browser (the sum of its processes' proportional set sizes, PSS, sampled every 50 ms)
during a CIFRA and a DECIFRA of 1 GiB, the result kept as a Blob and written as it is
made into a file by the File System Access API (the browser's private file system in
place of the save dialog, which cannot be answered headless).

Needs what tests/pagina.py needs (chromium, chromium-driver, python3-selenium) and
what the web preset needs (emscripten). The files go to TMPDIR.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

raiz = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
sys.path.insert(0, os.path.join(raiz, 'tests'))
import pagina  # noqa: E402  the browser tests' harness

rodadas = int(sys.argv[1]) if len(sys.argv) > 1 else 11
tamanhos = [int(x) for x in sys.argv[2:]] or [64, 256, 1024]


def roda(*comando, **opcoes):
    subprocess.run(comando, check=True, stdout=subprocess.DEVNULL, **opcoes)


print('building the page and the console program (Release)', file=sys.stderr)
roda('cmake', '--workflow', '--preset', 'web', cwd=raiz)
roda('cmake', '-S', raiz, '-B', os.path.join(raiz, 'build-bench'), '-DCMAKE_BUILD_TYPE=Release')
roda('cmake', '--build', os.path.join(raiz, 'build-bench'), '--target', 'trocaletra')
programa = os.path.join(raiz, 'build-bench', 'trocaletra')

pasta = tempfile.mkdtemp(prefix='trocaletra-bench-')


def texto(n, codificacao):
    """A text of n MiB: the sample letter over and over, in `codificacao`."""
    with open(os.path.join(raiz, 'exemplos', 'carta.txt'), 'rb') as f:
        bloco = f.read().decode('latin-1').encode(codificacao)
    caminho = os.path.join(pasta, 'texto-%d-%s.txt' % (n, codificacao))
    with open(caminho, 'wb') as f:
        for _ in range((n << 20) // len(bloco)):
            f.write(bloco)
    return caminho


def segundos_do_console(comando, entrada):
    t0 = time.monotonic()
    roda(programa, comando, entrada, os.path.join(pasta, 'console.saida'))
    return time.monotonic() - t0


def pss_do_navegador(perfil):
    """The whole browser's memory: the PSS of every process of the profile, in KiB."""
    total = 0
    for pid in os.listdir('/proc'):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                if perfil.encode() not in f.read():
                    continue
            with open('/proc/%s/smaps_rollup' % pid) as f:
                total += next(int(l.split()[1]) for l in f if l.startswith('Pss:'))
        except (OSError, StopIteration, ValueError):
            pass
    return total


class Medida(pagina.Pagina):
    """The browser tests' set-up, one browser for all the timings."""

    def runTest(self):
        pass

    # Clicks the button `arguments[0]` and answers, in ms, when the run has ended with a
    # download offered, a file written, or a refusal: timed in the page, so that the
    # driver's own round trips are not.
    CRONOMETRO = """
        const [botao, feito] = arguments;
        const baixar = document.getElementById('baixar'), estado = document.getElementById('estado');
        const t0 = performance.now();
        const observador = new MutationObserver(() => {
            const gravado = estado.textContent.includes('gravado em');
            if (!baixar.hidden || gravado || estado.dataset.falha === '1') {
                observador.disconnect();
                feito(estado.dataset.falha === '1' ? -1 : performance.now() - t0);
            }
        });
        observador.observe(document.body, {subtree: true, attributes: true, childList: true, characterData: true});
        document.getElementById(botao).click();"""

    def segundos(self, comando, entrada):
        """The file chosen, then the time from the click to the run's end; the time the
        page took to take the file when chosen (its fingerprint) is kept in self.tomada."""
        # Each choice of a file is a new path: a link to the same bytes.
        copia = self.arquivo(os.path.basename(entrada), b'')
        os.remove(copia)
        os.link(entrada, copia)
        antes = time.monotonic()
        self.escolhe(copia)
        self.tomada = time.monotonic() - antes
        self.navegador.set_script_timeout(600)
        ms = self.navegador.execute_async_script(self.CRONOMETRO,
                                                 'cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo')
        assert ms >= 0, self.estado()[0]
        return ms / 1000

    def pico(self, comando, entrada):
        """The run's time and the whole browser's peak memory during it, in KiB."""
        fim = threading.Event()
        picos = [pss_do_navegador(self.pasta)]

        def vigia():
            while not fim.is_set():
                picos.append(pss_do_navegador(self.pasta))
                time.sleep(0.05)
        t = threading.Thread(target=vigia)
        t.start()
        try:
            segundos = self.segundos(comando, entrada)
        finally:
            fim.set()
            t.join()
        return segundos, picos[0], max(picos)


pagina.ARGS = type('Args', (), {'pagina': os.path.join(raiz, 'build-web', 'trocaletra.html'),
                                'programa': programa, 'artefatos': pasta, 'motor': 'chromium'})

try:
    print('trocaletra web page benchmark: %d rounds, %d cores, %s, load %s' % (
        rodadas, os.cpu_count(), ' '.join(os.uname()[::4]), ' '.join('%.2f' % x for x in os.getloadavg())))
    print()
    print('%-8s %-13s %-8s %12s %12s %22s %12s' % ('size', 'encoding', '', 'console', 'page', 'ratio (min-max)',
                                                   'file taken'))
    for mib in tamanhos:
        entradas = {}
        for codificacao in ('windows-1252', 'utf-8'):
            claro = texto(mib, codificacao)
            cifrado = claro + '.cif'
            roda(programa, 'CIFRA', claro, cifrado)
            if codificacao == 'utf-8':
                # The console program reads bytes: the page's UTF-8 ciphertext is the
                # Windows-1252 one's characters in UTF-8.
                with open(entradas[('windows-1252', 'DECIFRA')], 'rb') as f, open(cifrado, 'wb') as g:
                    while True:
                        parte = f.read(1 << 24)
                        if not parte:
                            break
                        g.write(parte.decode('latin-1').encode('utf-8'))
            entradas[(codificacao, 'CIFRA')] = claro
            entradas[(codificacao, 'DECIFRA')] = cifrado
        m = Medida()
        m.setUp()
        try:
            tempos = {k: ([], [], []) for k in entradas}
            for _ in range(rodadas):
                for chave, arquivo in entradas.items():
                    console, navegador, tomadas = tempos[chave]
                    console.append(segundos_do_console(chave[1], arquivo))
                    navegador.append(m.segundos(chave[1], arquivo))
                    tomadas.append(m.tomada)
        finally:
            m.doCleanups()
        for (codificacao, comando), (console, navegador, tomadas) in tempos.items():
            razoes = sorted(n / c for n, c in zip(navegador, console))
            print('%4d MiB %-13s %-8s %10.3f s %10.3f s %10.2f (%.2f-%.2f) %10.3f s' % (
                mib, codificacao, comando, statistics.median(console), statistics.median(navegador),
                statistics.median(razoes), razoes[0], razoes[-1], statistics.median(tomadas)), flush=True)
        for caminho in entradas.values():
            os.remove(caminho)
    print()
    print('the whole browser\'s memory (PSS of all its processes) during a run of 1 GiB in Windows-1252:')
    claro = texto(1024, 'windows-1252')
    cifrado = claro + '.cif'
    roda(programa, 'CIFRA', claro, cifrado)
    for forma in ('Blob', 'File System Access'):
        for comando, arquivo in (('CIFRA', claro), ('DECIFRA', cifrado)):
            m = Medida()
            m.setUp()
            try:
                if forma != 'Blob':
                    _, endereco = m.servidor(os.path.dirname(pagina.ARGS.pagina))
                    m.abre(endereco + 'trocaletra.html')
                    m.navegador.execute_script("""
                        window.showSaveFilePicker = async (o) => (await navigator.storage.getDirectory())
                            .getFileHandle(o.suggestedName, {create: true});""")
                    m.el('gravar-enquanto').click()
                segundos, antes, pico = m.pico(comando, arquivo)
                print('%-20s %-8s %8.3f s   before %8d KiB   peak %8d KiB   growth %8d KiB' % (
                    forma, comando, segundos, antes, pico, pico - antes), flush=True)
            finally:
                m.doCleanups()
    print('(the Blob stays in the browser until downloaded; a file written as it is made does not)')
finally:
    shutil.rmtree(pasta, True)
