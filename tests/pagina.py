#!/usr/bin/python3
"""End to end: the web page in a real browser, held against the console program.

    pagina.py --pagina trocaletra.html --programa trocaletra --artefatos FOLDER [CASE...]

Runs the page in Debian's chromium, headless, driven by Debian's chromedriver and
python3-selenium, which download nothing; axe-core, which checks its accessibility,
comes from the npm registry (npm ci --prefix tests/navegador). Every output the page
offers is downloaded as a user would download it and compared, byte for byte, with
what the console program writes for the same input. Screenshots go to FOLDER; everything else to a folder of
TMPDIR that the case removes again. With no CASE, every case runs.
"""

import argparse
import functools
import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.file_detector import UselessFileDetector
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ARGS = None

# What a run may take, at most, even on a loaded machine: a wait that lasts longer has hung.
LIMITE = 120

CHAVE = 'qwertyuiopasdfghjklzxcvbnm'


def carta_grande(mib):
    """`mib` MiB of numbered Portuguese lines with the folded accents, in Latin-1."""
    bloco = ''.join('Linha %d da carta, com Acentuação e ÇÃO.\n' % i for i in range(2000)).encode('latin-1')
    return (bloco * (mib * 2**20 // len(bloco) + 1))[:mib * 2**20]


class SemRegistro(http.server.SimpleHTTPRequestHandler):
    """A static web server that says nothing of each request."""

    def log_message(self, *args):
        pass


class ServicoNaPortaDoKernel(Service):
    """chromedriver on a port the kernel gives it as it listens (--port=0), read back from
    what it prints: a port chosen free beforehand may be taken by a case starting beside it."""

    def __init__(self, executavel, saida):
        super().__init__(executavel, log_file=open(saida, 'wb'))
        self.saida = saida

    def command_line_args(self):
        return ['--port=0'] + self.service_args

    def start(self):
        # The kernel's port is free for IPv4 only: chromedriver then listens on the same
        # port for IPv6 and exits if another process holds it there. That, and only that,
        # is started again, on the next port the kernel gives.
        for _ in range(5):
            self._start_process(self.path)
            fim = time.monotonic() + LIMITE
            while time.monotonic() < fim:
                # Whether it ended is asked first, so that what it printed is all there.
                acabou = self.process.poll() is not None
                with open(self.saida, encoding='utf-8', errors='replace') as f:
                    dito = f.read()
                achado = re.search(r'started successfully on port (\d+)', dito)
                if achado:
                    self.port = int(achado.group(1))
                    return
                if acabou and 'IPv6 port not available' in dito:
                    print('\n  chromedriver started again: its port was taken for IPv6', file=sys.stderr)
                    self.log_file.seek(0)
                    self.log_file.truncate()
                    break
                self.assert_process_still_running()
                time.sleep(0.05)
            else:
                raise AssertionError('chromedriver never said its port')
        raise AssertionError('chromedriver found no port free for both IPv4 and IPv6 in five tries')


def porta_que_escuta(pid):
    """The TCP port that process `pid` listens on, once it does; None before. Read from
    /proc: WebKitWebDriver takes the port the kernel gives it and does not say which."""
    try:
        soquetes = {os.readlink('/proc/%d/fd/%s' % (pid, fd)) for fd in os.listdir('/proc/%d/fd' % pid)}
    except OSError:
        return None
    for tabela in ('/proc/net/tcp', '/proc/net/tcp6'):
        with open(tabela) as f:
            for linha in f.readlines()[1:]:
                campos = linha.split()
                if campos[3] == '0A' and 'socket:[%s]' % campos[9] in soquetes:
                    return int(campos[1].rsplit(':', 1)[1], 16)
    return None


def fecha(navegador):
    """Quits the browser unless it was quit already: a case may start a new one."""
    if not getattr(navegador, 'fechado', False):
        navegador.fechado = True
        navegador.quit()


class PeloSelenium:
    """What the engines that Selenium drives do alike."""

    def seleciona(self, caso, el, valor):
        Select(el).select_by_value(valor)


class Chromium(PeloSelenium):
    """Debian's chromium, headless, through chromedriver."""

    nome = 'chromium'
    ve_o_que_cresceu = True
    enter_aperta = True
    falta = None if shutil.which('chromedriver') else 'chromedriver is missing (tests/prepara.sh)'
    # The scheme is asked of the page as it runs.
    esquema_na_partida = False

    def inicia(self, caso, esquema='light', perfil=None):
        opcoes = webdriver.ChromeOptions()
        opcoes.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
        # Without the background networking, chromium asks this closed network for its
        # own services at every start; the page itself asks nothing.
        for a in ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--user-data-dir=' + os.path.join(caso.pasta, 'perfil'), '--window-size=1280,900']:
            opcoes.add_argument(a)
        # Chromium will not start as root with its sandbox; the page's users are not root.
        if os.geteuid() == 0:
            opcoes.add_argument('--no-sandbox')
        opcoes.add_experimental_option('prefs', {'download.default_directory': caso.baixados,
                                                 'download.prompt_for_download': False})
        opcoes.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        servico = ServicoNaPortaDoKernel(shutil.which('chromedriver'), os.path.join(caso.pasta, 'chromedriver.log'))
        navegador = webdriver.Chrome(service=servico, options=opcoes)
        caso.addCleanup(fecha, navegador)
        # A page that never loads ends the case, as any wait that has hung does.
        navegador.set_page_load_timeout(LIMITE)
        navegador.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': caso.baixados})
        return navegador

    def tela(self, caso, largura, altura, esquema):
        caso.navegador.execute_cdp_cmd('Emulation.setEmulatedMedia', {
            'features': [{'name': 'prefers-color-scheme', 'value': esquema}]})
        caso.navegador.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': largura, 'height': altura, 'deviceScaleFactor': 1, 'mobile': largura < 600})
        return True


class WebKit(PeloSelenium):
    """Debian's WebKitGTK: its MiniBrowser through WebKitWebDriver, on an X server of the
    case's own (Xvfb), as it has no headless mode."""

    nome = 'webkit'
    ve_o_que_cresceu = False
    enter_aperta = True
    minibrowser = next((c for c in ('/usr/lib/%s/webkit2gtk-4.1/MiniBrowser' % t for t in
                                    (os.uname().machine + '-linux-gnu', 'x86_64-linux-gnu', 'aarch64-linux-gnu'))
                        if os.path.exists(c)), None)
    falta = None if shutil.which('WebKitWebDriver') and shutil.which('Xvfb') and minibrowser else \
        'WebKitWebDriver, its MiniBrowser or Xvfb is missing (tests/prepara.sh)'
    # WebKitWebDriver has no way to ask for a scheme: the browser starts in it.
    esquema_na_partida = True

    def inicia(self, caso, esquema='light', perfil=None):
        le, escreve = os.pipe()
        x = subprocess.Popen(['Xvfb', '-displayfd', str(escreve), '-nolisten', 'tcp', '-screen', '0', '1920x1200x24'],
                             pass_fds=[escreve], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(escreve)
        caso.addCleanup(x.wait)
        caso.addCleanup(x.terminate)
        with os.fdopen(le) as f:
            tela = f.readline().strip()
        if not tela:
            raise AssertionError('Xvfb never said its display')
        # Everything the browser keeps goes to the case's folder.
        # Downloads go to the case's folder for them, as the user's folder of downloads;
        # the window's own bar is let shrink, so that the page can be as narrow as a phone.
        os.makedirs(os.path.join(caso.pasta, 'config', 'gtk-3.0'), exist_ok=True)
        with open(os.path.join(caso.pasta, 'config', 'user-dirs.dirs'), 'w') as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % caso.baixados)
        with open(os.path.join(caso.pasta, 'config', 'gtk-3.0', 'gtk.css'), 'w') as f:
            f.write('headerbar *, toolbar *, entry { min-width: 0; padding: 0; margin: 0; font-size: 1px; }\n')
        ambiente = dict(os.environ, DISPLAY=':' + tela, HOME=caso.pasta,
                        XDG_CACHE_HOME=os.path.join(caso.pasta, 'cache'),
                        XDG_DATA_HOME=os.path.join(caso.pasta, 'dados'),
                        XDG_CONFIG_HOME=os.path.join(caso.pasta, 'config'))
        with open(os.path.join(caso.pasta, 'webkitwebdriver-%s.log' % esquema), 'wb') as log:
            driver = subprocess.Popen(['WebKitWebDriver', '--port=0'], env=ambiente, stdout=log, stderr=log)
        caso.addCleanup(driver.wait)
        caso.addCleanup(driver.terminate)
        porta = caso.espera(lambda: driver.poll() is None and porta_que_escuta(driver.pid) or
                            driver.poll() is not None and -1, 'WebKitWebDriver')
        if porta == -1:
            raise AssertionError('WebKitWebDriver ended at its start')
        opcoes = webdriver.WebKitGTKOptions()
        opcoes.binary_location = self.minibrowser
        opcoes.add_argument('--automation')
        if esquema == 'dark':
            opcoes.add_argument('--dark-mode')
        navegador = webdriver.Remote(command_executor='http://127.0.0.1:%d' % porta, options=opcoes)
        caso.addCleanup(fecha, navegador)
        navegador.set_page_load_timeout(LIMITE)
        # The driver runs here: a file's path is given as it is, never uploaded.
        navegador.file_detector = UselessFileDetector()
        navegador.set_window_size(1280, 900)
        return navegador

    def tela(self, caso, largura, altura, esquema):
        # The window's size, so that the page's own is what a phone of that width shows;
        # the window's bar keeps it from getting as narrow as the narrowest phones.
        borda = caso.navegador.execute_script('return [outerWidth - innerWidth, outerHeight - innerHeight]')
        caso.navegador.set_window_size(largura + borda[0], altura + borda[1])
        return caso.navegador.execute_script('return innerWidth') == largura


class ElementoPonte:
    """An element of the page in firefox, as the cases use Selenium's."""

    def __init__(self, ponte, numero):
        self.ponte, self.numero = ponte, numero

    def _js(self, codigo, *argumentos):
        return self.ponte.execute_script(codigo, self, *argumentos)

    def click(self):
        self.ponte.pede('clica', el=self.numero)

    def send_keys(self, texto):
        if self._js("return arguments[0].type === 'file'"):
            self.ponte.pede('envia', el=self.numero, caminho=texto)
        else:
            self.ponte.pede('digita', el=self.numero, texto=texto)

    def clear(self):
        self._js("arguments[0].value = ''; arguments[0].dispatchEvent(new Event('change', {bubbles: true}))")

    def get_attribute(self, nome):
        # As Selenium reads one: the property where the element has it, else the attribute.
        return self._js("""
            const [e, n] = arguments;
            const p = e[n];
            return p !== undefined && p !== null && typeof p !== 'object' && typeof p !== 'function'
                ? String(p) : e.getAttribute(n);""", nome)

    def is_displayed(self):
        return self._js('const e = arguments[0]; return !!(e.offsetWidth || e.offsetHeight || e.getClientRects().length)')

    @property
    def text(self):
        # Its text as shown; Firefox's innerText drops the direction controls a name may hold.
        return self._js("return arguments[0].textContent.replace(/\\s+/g, ' ').trim()")


class NavegadorPonte:
    """Firefox through tests/navegador/ponte_firefox.mjs, with the part of Selenium's
    WebDriver that the cases use."""

    def __init__(self, caso, esquema, perfil=None):
        # A browser started again on its profile finds what it kept there, as a user's does.
        if perfil is None:
            perfil = tempfile.mkdtemp(prefix='perfil-', dir=caso.pasta)
        self.perfil = perfil
        ponte = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'navegador', 'ponte_firefox.mjs')
        self.log = open(perfil + '.log', 'ab')
        caso.addCleanup(self.log.close)
        self.processo = subprocess.Popen(['node', ponte, shutil.which('firefox-esr'), perfil, caso.baixados, esquema],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                         env=dict(os.environ, HOME=caso.pasta))
        caso.addCleanup(self.processo.wait)
        self.switch_to = self
        self.file_detector = None

    def pede(self, op, **argumentos):
        self.processo.stdin.write((json.dumps(dict(argumentos, op=op)) + '\n').encode('utf-8'))
        self.processo.stdin.flush()
        linha = self.processo.stdout.readline()
        if not linha:
            raise AssertionError('the bridge to firefox ended (its log beside its profile: %s.log)' % self.perfil)
        resposta = json.loads(linha)
        if 'erro' in resposta:
            raise AssertionError('firefox: ' + resposta['erro'])
        return resposta['valor']

    def _argumentos(self, argumentos):
        return [{'elemento': a.numero} if isinstance(a, ElementoPonte) else a for a in argumentos]

    def get(self, endereco):
        self.pede('abre', endereco=endereco)

    def refresh(self):
        self.pede('recarrega')

    @property
    def title(self):
        return self.pede('titulo')

    def execute_script(self, codigo, *argumentos):
        return self.pede('roda', codigo=codigo, argumentos=self._argumentos(argumentos), assincrono=False)

    def execute_async_script(self, codigo, *argumentos):
        return self.pede('roda', codigo=codigo, argumentos=self._argumentos(argumentos), assincrono=True)

    def find_element(self, por, valor):
        seletor = {By.ID: '#' + valor, By.CSS_SELECTOR: valor, By.TAG_NAME: valor}[por]
        numero = self.pede('procura', seletor=seletor)
        if numero is None:
            raise AssertionError('no element ' + seletor)
        return ElementoPonte(self, numero)

    @property
    def active_element(self):
        return ElementoPonte(self, self.pede('ativo'))

    def save_screenshot(self, caminho):
        self.pede('captura', caminho=caminho)

    def quit(self):
        try:
            self.pede('fecha')
        finally:
            self.processo.stdin.close()


class Firefox:
    """Debian's firefox-esr, headless, through WebDriver BiDi: puppeteer-core, from the npm
    registry (npm ci --prefix tests/navegador), downloads no browser of its own."""

    nome = 'firefox'
    ve_o_que_cresceu = False
    # Its key events reach the page, trusted, but press no button.
    enter_aperta = False
    ponte = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'navegador', 'node_modules', 'puppeteer-core')
    falta = None if shutil.which('firefox-esr') and shutil.which('node') and os.path.isdir(ponte) else \
        'firefox-esr, node or puppeteer-core is missing (tests/prepara.sh)'
    # Puppeteer asks for a scheme through CDP, which Firefox does not speak: the browser
    # starts in it.
    esquema_na_partida = True

    def inicia(self, caso, esquema='light', perfil=None):
        navegador = NavegadorPonte(caso, esquema, perfil)
        caso.addCleanup(fecha, navegador)
        return navegador

    def seleciona(self, caso, el, valor):
        caso.navegador.pede('seleciona', el=el.numero, valor=valor)

    def tela(self, caso, largura, altura, esquema):
        caso.navegador.pede('tela', largura=largura, altura=altura)
        return True


MOTORES = {m.nome: m for m in (Chromium(), WebKit(), Firefox())}


class Pagina(unittest.TestCase):
    """Each case starts a browser of its own, on a new profile, and a folder for downloads."""

    def setUp(self):
        self.motor = MOTORES[ARGS.motor]
        if self.motor.falta:
            # CI's machine has everything the suite needs: there a case that cannot run fails.
            if os.environ.get('CI') == 'true':
                self.fail('skipped under CI: ' + self.motor.falta)
            self.skipTest(self.motor.falta)
        self.pasta = tempfile.mkdtemp(prefix='trocaletra-pagina-')
        self.addCleanup(shutil.rmtree, self.pasta, True)
        self.baixados = os.path.join(self.pasta, 'baixados')
        os.mkdir(self.baixados)
        self.navegador = self.motor.inicia(self)
        self.abre('file://' + os.path.abspath(ARGS.pagina))

    def novo_navegador(self):
        """The browser quit and started again on its profile, with what it kept of the
        sites it saw (chromium's and WebKit's are the case's folder whatever the start)."""
        perfil = getattr(self.navegador, 'perfil', None)
        fecha(self.navegador)
        self.navegador = self.motor.inicia(self, perfil=perfil)

    def so_em(self, *motores):
        """Whether this engine has what the next check needs; said when it has not."""
        if self.motor.nome in motores:
            return True
        print('\n  %s %s: not in %s, which has no way to check it' % (
            self._testMethodName, self._subtest._subDescription() if self._subtest else '', self.motor.nome), file=sys.stderr)
        return False

    def abre(self, endereco):
        self.navegador.get(endereco)
        self.espera(lambda: self.navegador.execute_script('return document.readyState') == 'complete')
        self.observa_os_blobs()

    def observa_os_blobs(self):
        """Once the page is loaded, however it was."""
        # The size of each Blob the page offers, by its URL: a browser may write a download
        # under its final name as it goes, and then that size says when it is whole.
        self.navegador.execute_script("""
            const cria = URL.createObjectURL;
            window.tamanhos_oferecidos = {};
            URL.createObjectURL = (b) => {
                const u = cria(b);
                tamanhos_oferecidos[u] = b.size;
                return u;
            };""")

    def el(self, id_):
        return self.navegador.find_element(By.ID, id_)

    def espera(self, pronto, o_que='the page'):
        fim = time.monotonic() + LIMITE
        while time.monotonic() < fim:
            valor = pronto()
            if valor:
                return valor
            time.sleep(0.05)
        self.fail(o_que + ' never got there')

    def arquivo(self, nome, conteudo):
        """A new file named `nome`, in a folder of its own: a file chosen in the page and
        written again afterwards is one the browser refuses to read, as it should."""
        self.arquivos = getattr(self, 'arquivos', 0) + 1
        pasta = os.path.join(self.pasta, 'arquivo-%d' % self.arquivos)
        os.mkdir(pasta)
        caminho = os.path.join(pasta, nome)
        with open(caminho, 'wb') as f:
            f.write(conteudo)
        return caminho

    def console(self, comando, entrada):
        """The console program's output for `entrada` (bytes)."""
        e = self.arquivo('console.entrada', entrada)
        s = e + '.saida'
        r = subprocess.run([ARGS.programa, comando, e, s], stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        with open(s, 'rb') as f:
            return f.read()

    def estado(self, id_='estado'):
        e = self.el(id_)
        return e.text, e.get_attribute('data-falha') == '1'

    def parado(self):
        """No file run going on: its buttons take presses again and Cancelar is gone."""
        return self.navegador.execute_script("""
            return ['cifrar-arquivo', 'decifrar-arquivo'].every(
                       (id) => document.getElementById(id).getAttribute('aria-disabled') !== 'true') &&
                   document.getElementById('cancelar').hidden && !document.getElementById('arquivo').disabled;""")

    def espera_a_execucao(self):
        self.espera(lambda: self.parado() and (self.estado()[1] or self.el('baixar').is_displayed() or
                                               self.estado()[0].startswith('Cancelado')), 'the run')

    def baixa(self, id_='baixar'):
        """Downloads what the link offers, as a user would: its name and bytes."""
        nome = self.el(id_).get_attribute('download')
        self.assertTrue(nome, 'a download with no name')
        self.assertTrue(self.el(id_).get_attribute('href').startswith('blob:'))
        tamanho = self.navegador.execute_script('return tamanhos_oferecidos[arguments[0]]',
                                                self.el(id_).get_attribute('href'))
        for arquivo in os.listdir(self.baixados):
            os.remove(os.path.join(self.baixados, arquivo))
        self.el(id_).click()

        # Saved under the name offered, or, where the browser will not take a name as it
        # is (bidirectional controls), under its own: the page's part is the name offered.
        def baixado():
            nomes = os.listdir(self.baixados)
            if len(nomes) != 1 or nomes[0].endswith(('.crdownload', '.part')):
                return None
            caminho = os.path.join(self.baixados, nomes[0])
            return caminho if os.path.getsize(caminho) == tamanho else None

        caminho = self.espera(baixado, 'the download of ' + nome)
        with open(caminho, 'rb') as f:
            return nome, f.read()

    def aperta_com_enter(self, botao):
        """Presses a button by its key; where the driver's key presses no button, by a click."""
        if self.motor.enter_aperta or self.so_em('chromium', 'webkit'):
            botao.send_keys(Keys.ENTER)
        else:
            botao.click()

    def escolhe(self, caminho, codificacao='auto'):
        """Chooses a file, and waits until the page has taken what it holds."""
        self.el('arquivo').send_keys(caminho)
        self.espera(lambda: self.el('nome-do-arquivo').get_attribute('data-pronto') == '1', 'the file taken')
        self.motor.seleciona(self, self.el('codificacao'), codificacao)

    def solta(self, nome, conteudo):
        """A file made in the page, of `conteudo` (text, as UTF-8), dropped on it."""
        self.navegador.execute_script("""
            const dados = new DataTransfer();
            dados.items.add(new File([arguments[1]], arguments[0]));
            document.getElementById('zona').dispatchEvent(new DragEvent('drop', {dataTransfer: dados, bubbles: true}));""",
                                      nome, conteudo)

    def roda(self, comando):
        self.navegador.execute_script("document.getElementById('estado').textContent = ''")
        self.el('cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo').click()
        self.espera_a_execucao()
        texto, falha = self.estado()
        if falha:
            self.assertFalse(self.el('baixar').is_displayed(), 'a refused run offers a download')
            return None, texto
        return self.baixa()

    def roda_arquivo(self, comando, caminho, codificacao='auto'):
        """Runs the page on a file; the download's name and bytes, or None and the refusal."""
        self.escolhe(caminho, codificacao)
        return self.roda(comando)

    def roda_texto(self, comando, texto):
        caixa = self.el('texto')
        caixa.clear()
        self.navegador.execute_script("arguments[0].value = arguments[1]", caixa, texto)
        self.navegador.execute_script("document.getElementById('resultado').value = '';"
                                      "document.getElementById('estado-texto').textContent = ''")
        self.el('cifrar-texto' if comando == 'CIFRA' else 'decifrar-texto').click()
        self.espera(lambda: self.el('estado-texto').text != '', 'the run')
        return self.el('resultado').get_attribute('value')

    def modelo_unicode(self, comando, texto):
        """What the page must make of Unicode text (of no character by another name, which
        stays as it is): composed (NFC), then the console program's bytes for each
        character of Latin-1, every other character as it was. Those go to the console
        program as 0x81, a byte it passes unchanged, and are put back in its place."""
        texto = unicodedata.normalize('NFC', texto)
        fora = []
        entrada = bytearray()
        for c in texto:
            b = c.encode('latin-1') if ord(c) < 256 and c != '\x81' else b'\x81'
            if b == b'\x81':
                fora.append(c)
            entrada += b
        restantes = iter(fora)
        return ''.join(next(restantes) if b == 0x81 else bytes([b]).decode('latin-1')
                       for b in self.console(comando, bytes(entrada)))

    def servidor(self, pasta):
        """A web server of `pasta` on 127.0.0.1, until the case ends or it is shut down."""
        manipulador = functools.partial(SemRegistro, directory=pasta)
        servidor = http.server.ThreadingHTTPServer(('127.0.0.1', 0), manipulador)
        threading.Thread(target=servidor.serve_forever, daemon=True).start()
        self.addCleanup(servidor.server_close)
        self.addCleanup(servidor.shutdown)
        return servidor, 'http://127.0.0.1:%d/' % servidor.server_address[1]

    # The cases.

    def test_todos_os_bytes(self):
        """Every byte value, up and down, in Windows-1252: the console program's bytes."""
        todos = bytes(range(256)) + bytes(reversed(range(256)))
        caminho = self.arquivo('todos.txt', todos)
        for comando in ('CIFRA', 'DECIFRA'):
            with self.subTest(comando=comando):
                nome, bytes_ = self.roda_arquivo(comando, caminho, 'windows-1252')
                self.assertEqual(bytes_, self.console(comando, todos))
                self.assertIn('Windows-1252', self.estado()[0])

    def test_carta_nas_duas_codificacoes(self):
        """The sample letter in Latin-1 and in UTF-8, found out by the automatic choice:
        the ciphertext in the encoding of its plaintext, and deciphered back."""
        with open(os.path.join(os.path.dirname(__file__), '..', 'exemplos', 'carta.txt'), 'rb') as f:
            latin1 = f.read()
        utf8 = latin1.decode('latin-1').encode('utf-8')
        esperado = self.console('CIFRA', latin1)
        nome, cifrado = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', latin1))
        self.assertEqual((nome, cifrado), ('carta.cif', esperado))
        self.assertIn('Windows-1252', self.estado()[0])
        nome, cifrado_utf8 = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', utf8))
        self.assertEqual(cifrado_utf8, esperado.decode('latin-1').encode('utf-8'))
        self.assertIn('UTF-8', self.estado()[0])
        nome, decifrado = self.roda_arquivo('DECIFRA', self.arquivo('carta.cif', cifrado_utf8), 'utf-8')
        self.assertEqual((nome, decifrado),
                         ('carta-decifrada.txt', self.console('DECIFRA', esperado).decode('latin-1').encode('utf-8')))

    def test_unicode_em_utf8_e_utf16(self):
        """UTF-8, and UTF-16 of both byte orders with its mark: read as such, automatic
        or asked, composed first, written back in the same form; characters past U+FFFF,
        other scripts and U+0081 pass unchanged; the text box composes too."""
        texto = ('\ufeffAção 😀 Ελλάδα, Москва — “€” \u0081 fim\nÚltima linha 🇧🇷! '
                 'A\u0301c\u0327a\u0303o CONCEIC\u0327A\u0303O \U0001D11E\n')
        formas = [('utf-8', 'auto', 'UTF-8'), ('utf-8', 'utf-8', 'UTF-8'),
                  ('utf-16-le', 'auto', 'UTF-16 LE'), ('utf-16-le', 'utf-16', 'UTF-16 LE'),
                  ('utf-16-be', 'auto', 'UTF-16 BE'), ('utf-16-be', 'utf-16', 'UTF-16 BE')]
        for comando in ('CIFRA', 'DECIFRA'):
            esperado = self.modelo_unicode(comando, texto)
            for forma, codificacao, nome_da_forma in formas:
                with self.subTest(comando=comando, forma=forma, codificacao=codificacao):
                    caminho = self.arquivo('unicode.txt', texto.encode(forma))
                    nome, bytes_ = self.roda_arquivo(comando, caminho, codificacao)
                    self.assertEqual(bytes_, esperado.encode(forma))
                    self.assertIn('lido em ' + nome_da_forma + ':', self.estado()[0])
            with self.subTest(comando=comando, forma='caixa de texto'):
                self.assertEqual(self.roda_texto(comando, texto), esperado)
        # Over the boundaries of the blocks the page reads (1 MiB): a UTF-8 character,
        # and a UTF-16 surrogate pair, cut in two.
        longos = [('utf-8', 'auto', 'Ação ' * 300000 + '😀\n'), ('utf-16-le', 'auto', '\ufeff' + '😀' * 300000)]
        for forma, codificacao, longo in longos:
            with self.subTest(forma=forma, longo=True):
                nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('longo.txt', longo.encode(forma)), codificacao)
                self.assertEqual(bytes_, self.modelo_unicode('CIFRA', longo).encode(forma))
        self.assertEqual(self.roda_texto('CIFRA', 'A\u0301c\u0327a\u0303o'), 'qeqg')
        # Characters by another name stay as they are: the Kelvin sign is not the letter K.
        self.assertEqual(self.roda_texto('CIFRA', 'K \u212a \u2126 \uf900 \u212b'), 'a \u212a \u2126 \uf900 \u212b')

    def test_nomes_do_resultado(self):
        """Enciphering: a final .txt, in any case, replaced by .cif, or .cif added.
        Deciphering never gives the original's name: a final .cif becomes -decifrada.txt,
        which any other name gets added. A name too long to save is shortened, its ending
        kept."""
        longo = 'Carta para a minha querida avó ' * 9 + '.txt'
        casos = [('CIFRA', 'carta.txt', 'carta.cif'), ('CIFRA', 'CARTA.TXT', 'CARTA.cif'),
                 ('CIFRA', 'notas', 'notas.cif'), ('CIFRA', 'carta.txt.bak', 'carta.txt.bak.cif'),
                 ('DECIFRA', 'carta.cif', 'carta-decifrada.txt'), ('DECIFRA', 'x.CiF', 'x-decifrada.txt'),
                 ('DECIFRA', 'carta.txt', 'carta.txt-decifrada.txt'), ('DECIFRA', 'notas', 'notas-decifrada.txt'),
                 ('CIFRA', 'Ação 1.txt', 'Ação 1.cif'), ('CIFRA', '\u202ecarta.txt', '\u202ecarta.cif')]
        for comando, entrada, saida in casos:
            with self.subTest(entrada=entrada, comando=comando):
                self.solta(entrada, 'abc\n')
                nome, _ = self.roda(comando)
                self.assertEqual(nome, saida)
        for comando, fim in (('CIFRA', '.cif'), ('DECIFRA', '-decifrada.txt')):
            with self.subTest(entrada='longo', comando=comando):
                self.solta(longo, 'abc\n')
                nome, bytes_ = self.roda(comando)
                self.assertTrue(nome.endswith(fim) and nome.startswith('Carta para'), nome)
                self.assertLessEqual(len(nome.encode('utf-8')), 200)
                self.assertEqual(bytes_, self.console(comando, b'abc\n'))

    def test_recusas_e_a_proxima_execucao(self):
        """Invalid UTF-8 read as UTF-8, and invalid UTF-16, are refused, with nothing to
        download; the next run works. Read as automatic, the same file is Windows-1252,
        even when its first non-ASCII bytes were valid UTF-8. An empty file is an empty
        result; a file of ASCII alone is Windows-1252."""
        invalido = b'Texto \xc3( quebrado\n'
        caminho = self.arquivo('quebrado.txt', invalido)
        nome, texto = self.roda_arquivo('CIFRA', caminho, 'utf-8')
        self.assertIsNone(nome)
        self.assertIn('não é UTF-8 válido', texto)
        casos = [('quebrado.txt', invalido, 'auto', 'Windows-1252'),
                 ('tardio.txt', 'Ação '.encode('utf-8') * 300000 + b'\xe9 fim\n', 'auto', 'Windows-1252'),
                 ('ascii.txt', b'so ascii\n', 'auto', 'Windows-1252'),
                 ('vazio.txt', b'', 'auto', 'Windows-1252'), ('vazio.txt', b'', 'utf-16', 'UTF-16')]
        for nome_, conteudo, codificacao, lida in casos:
            with self.subTest(nome=nome_, codificacao=codificacao):
                nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo(nome_, conteudo), codificacao)
                self.assertEqual(bytes_, self.console('CIFRA', conteudo))
                self.assertIn('lido em ' + lida, self.estado()[0])
        for conteudo in (b'\xff\xfea\x00b', b'\xff\xfe\x00\xdc', b'\xfe\xff\xd8\x00\x00a'):
            with self.subTest(utf16=conteudo):
                nome, texto = self.roda_arquivo('DECIFRA', self.arquivo('u.txt', conteudo))
                self.assertIsNone(nome)
                self.assertIn('não é UTF-16 válido', texto)
        self.assertEqual(self.roda_texto('CIFRA', 'abc'), 'qwe')
        nome, bytes_ = self.roda_arquivo('DECIFRA', self.arquivo('vazio.cif', b''))
        self.assertEqual((nome, bytes_), ('vazio-decifrada.txt', b''))

    def test_arquivo_que_muda_ou_some_depois_de_escolhido(self):
        """A file changed, shrunk, replaced or deleted after it was chosen, empty or not,
        is refused with nothing to download, whatever size the browser claims for it;
        the same file chosen again is read anew, as it is now."""
        def acrescenta(c):
            with open(c, 'ab') as f:
                f.write(b'Mais uma linha, escrita depois.\n')

        def reescreve(c):
            with open(c, 'r+b') as f:
                f.write(b'TEXTO')
            os.utime(c, (time.time() + 5, time.time() + 5))

        def encurta(c):
            os.truncate(c, 4)

        def substitui(c):
            novo = c + '.novo'
            with open(novo, 'wb') as f:
                f.write(b'Outro texto.\n')
            os.replace(novo, c)

        casos = [('acrescentado', b'Texto de uma carta.\n', acrescenta),
                 ('reescrito', b'Texto de uma carta.\n', reescreve),
                 ('encurtado', b'Texto de uma carta.\n', encurta),
                 ('substituido', b'Texto de uma carta.\n', substitui),
                 ('apagado', b'Texto de uma carta.\n', os.remove),
                 ('vazio apagado', b'', os.remove)]
        for o_que, conteudo, muda in casos:
            for comando in ('CIFRA', 'DECIFRA'):
                with self.subTest(o_que=o_que, comando=comando):
                    caminho = self.arquivo('carta.txt', conteudo)
                    self.escolhe(caminho)
                    muda(caminho)
                    nome, texto = self.roda(comando)
                    if o_que == 'acrescentado' and not self.motor.ve_o_que_cresceu and nome is not None:
                        # The browser may read the file as long as it was, with nothing to
                        # tell it grew: then the result is that of the file as it was chosen.
                        self.assertEqual(texto, self.console(comando, conteudo))
                        continue
                    self.assertIsNone(nome)
                    self.assertIn('mudou ou sumiu depois de escolhido', texto)
                    if os.path.exists(caminho):
                        with open(caminho, 'rb') as f:
                            agora = f.read()
                        nome, bytes_ = self.roda_arquivo(comando, caminho)
                        self.assertEqual(bytes_, self.console(comando, agora))
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        self.assertEqual((nome, bytes_), ('carta.cif', b'qwe\n'))

    def test_arquivo_trocado_durante_a_execucao(self):
        """A file replaced, during a run, by another of its size and date is refused: the
        result is never the start of one file joined to the end of the other. The run is
        held after its first part was read, until the file is replaced."""
        comeco, fim = b'A' * (20 << 20), b'B' * (20 << 20)
        caminho = self.arquivo('grande.txt', comeco)
        antes = os.stat(caminho)
        self.escolhe(caminho, 'windows-1252')
        self.navegador.execute_script("""
            const le = Blob.prototype.arrayBuffer;
            window.segurados = 0;
            window.solta = null;
            const segura = new Promise((pronto) => { window.solta = pronto; });
            let lidos = 0;
            Blob.prototype.arrayBuffer = async function () {
                if (lidos++ === 1) {
                    segurados++;
                    await segura;
                }
                return le.call(this);
            };""")
        self.el('cifrar-arquivo').click()
        self.espera(lambda: self.navegador.execute_script('return segurados') == 1, 'the second part asked')
        novo = caminho + '.novo'
        with open(novo, 'wb') as f:
            f.write(fim)
        os.utime(novo, ns=(antes.st_atime_ns, antes.st_mtime_ns))
        os.replace(novo, caminho)
        self.navegador.execute_script('solta()')
        self.espera_a_execucao()
        self.assertEqual(self.estado(), ('O arquivo grande.txt mudou ou sumiu depois de escolhido, e nada foi cifrado. '
                                         'Escolha-o de novo.', True))
        self.assertFalse(self.el('baixar').is_displayed())

    def test_leitura_que_falha(self):
        """A read that fails for another reason than a change says so, in its own words,
        with nothing to download; the next run reads the file again."""
        caminho = self.arquivo('carta.txt', b'abc\n')
        self.escolhe(caminho)
        self.navegador.execute_script("""
            window.le = Blob.prototype.arrayBuffer;
            Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('falhou', 'SecurityError'));""")
        self.assertEqual(self.roda('CIFRA'), (None, 'A página não conseguiu ler o arquivo carta.txt.'))
        self.assertTrue(self.estado()[1])
        self.navegador.execute_script('Blob.prototype.arrayBuffer = le')
        self.assertEqual(self.roda('CIFRA'), ('carta.cif', b'qwe\n'))

    def test_arquivo_solto_na_pagina(self):
        """A file dropped on the page is the file chosen, its name shown as it is."""
        self.solta('solto \u202eoãçA.txt', 'Ação\n')
        self.assertEqual(self.el('nome-do-arquivo').text, 'solto \u202eoãçA.txt')
        self.assertEqual(self.navegador.execute_script(
            "return document.querySelector('#nome-do-arquivo bdi').textContent"), 'solto \u202eoãçA.txt')
        nome, bytes_ = self.roda('CIFRA')
        self.assertEqual((nome, bytes_), ('solto \u202eoãçA.cif', 'qeqg\n'.encode('utf-8')))

    # What a run's first progress finds, recorded in the page as it happens: the controls'
    # states, the focus, the value; then and there, `depois` may drop a second file or
    # press Cancelar. (Code cannot be handed in: the page's policy allows no eval.)
    OBSERVA = """
        window.observado = [];
        window.inicio = null;
        window.oculto = false;
        const p = document.getElementById('progresso');
        const depois = arguments[0];
        if (window.observador)
            observador.disconnect();
        window.observador = new MutationObserver(() => {
            if (!p.hidden && inicio === null)
                inicio = p.value;
            if (p.value <= 0 || p.value >= 1)
                return;
            oculto = oculto || p.hidden;
            const e = (id) => document.getElementById(id);
            observado.push({valor: p.value, arquivo: e('arquivo').disabled, codificacao: e('codificacao').disabled,
                            botoes: ['cifrar-arquivo', 'decifrar-arquivo'].map((id) => e(id).getAttribute('aria-disabled')),
                            cancelar: e('cancelar').hidden, foco: document.activeElement.id,
                            estado: [e('estado').textContent, e('estado').dataset.falha]});
            // As from the keyboard: the focus taken to Cancelar, which then goes.
            if (observado.length === 1 && (depois === 'cancelar' || depois === 'focar'))
                e('cancelar').focus();
            // The user gone on to type meanwhile.
            if (observado.length === 1 && depois === 'texto')
                e('texto').focus();
            if (observado.length === 1 && depois === 'cancelar')
                e('cancelar').click();
            if (observado.length === 1 && depois === 'soltar') {
                const dados = new DataTransfer();
                dados.items.add(new File(['outro'], 'outro.txt'));
                e('zona').dispatchEvent(new DragEvent('drop', {dataTransfer: dados, bubbles: true}));
            }
        });
        observador.observe(p, {attributes: true});"""

    def test_durante_uma_execucao(self):
        """While a file runs, its progress moves from the first megabyte; the chooser,
        the drop zone and the encoding list take nothing, and a second file dropped then
        changes nothing: the result is the first file's, under its name. Cancelar stops a
        run at once, with nothing to download, and the next run works. The bar shows each
        run from empty, and the focus left on Cancelar goes back to the button after a
        cancelled or refused run."""
        grande = carta_grande(64)
        caminho = self.arquivo('grande.txt', grande)
        self.escolhe(caminho)
        self.navegador.execute_script(self.OBSERVA, 'soltar')
        self.el('cifrar-arquivo').click()
        self.espera_a_execucao()
        observado = self.navegador.execute_script('return observado')
        self.assertTrue(observado, 'the progress never moved')
        self.assertLessEqual(observado[0]['valor'], 2 / 64, 'the first progress came late')
        self.assertEqual({k: observado[0][k] for k in ('arquivo', 'codificacao', 'botoes', 'cancelar', 'foco', 'estado')},
                         {'arquivo': True, 'codificacao': True, 'botoes': ['true', 'true'], 'cancelar': False,
                          'foco': 'cifrar-arquivo', 'estado': ['Cifrando grande.txt…', '0']})
        self.assertEqual(self.el('nome-do-arquivo').text, 'grande.txt')
        self.assertEqual(self.navegador.execute_script('return [inicio, oculto]'), [0, False],
                         'the bar shown empty, and never hidden while it moved')
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute('id'), 'baixar')
        nome, bytes_ = self.baixa()
        self.assertEqual(nome, 'grande.cif')
        self.assertEqual(hashlib.sha256(bytes_).hexdigest(), hashlib.sha256(self.console('CIFRA', grande)).hexdigest())

        self.navegador.execute_script(self.OBSERVA, 'cancelar')
        self.el('decifrar-arquivo').click()
        self.espera_a_execucao()
        self.assertEqual(self.estado(), ('Cancelado: nada de grande.txt foi gravado.', False))
        self.assertEqual(self.navegador.execute_script('return inicio'), 0, 'the bar kept the last run\'s end')
        self.assertFalse(self.el('baixar').is_displayed())
        self.assertFalse(self.el('progresso').is_displayed())
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute('id'), 'decifrar-arquivo')

        # The focus taken elsewhere meanwhile stays there.
        self.navegador.execute_script(self.OBSERVA, 'texto')
        self.el('decifrar-arquivo').click()
        self.espera_a_execucao()
        self.assertTrue(self.el('baixar').is_displayed())
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute('id'), 'texto')

        # Refused at its end, the focus on Cancelar meanwhile: it comes back to the button.
        self.escolhe(self.arquivo('invalido.txt', b'Texto em ASCII.\n' * (4 << 20) + b'\xff'), 'utf-8')
        self.navegador.execute_script(self.OBSERVA, 'focar')
        self.el('cifrar-arquivo').click()
        self.espera_a_execucao()
        self.assertTrue(self.estado()[1], 'the invalid text was not refused')
        self.assertEqual(self.navegador.switch_to.active_element.get_attribute('id'), 'cifrar-arquivo')
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        self.assertEqual((nome, bytes_), ('carta.cif', b'qwe\n'))

    def test_arquivo_grande(self):
        """A file of 16 MiB in Windows-1252, both ways, as the console program writes it."""
        grande = carta_grande(16)
        caminho = self.arquivo('grande.txt', grande)
        for comando in ('CIFRA', 'DECIFRA'):
            with self.subTest(comando=comando):
                nome, bytes_ = self.roda_arquivo(comando, caminho, 'windows-1252')
                self.assertEqual(hashlib.sha256(bytes_).hexdigest(),
                                 hashlib.sha256(self.console(comando, grande)).hexdigest())

    def test_caixa_de_texto(self):
        """Both ways; once a button was pressed the result follows the text as it is
        typed; the result put back as the text, and downloaded; an empty box gets a word."""
        claro = 'Querida Conceição,\nATÉ BREVE!'
        cifrado = self.roda_texto('CIFRA', claro)
        self.assertEqual(cifrado, self.modelo_unicode('CIFRA', claro))
        self.assertEqual(self.estado('estado-texto'), ('Texto cifrado.', False))
        self.assertEqual(self.baixa('baixar-texto'), ('texto.cif', cifrado.encode('utf-8')))
        self.el('texto').send_keys(' Abc')
        self.espera(lambda: self.el('resultado').get_attribute('value') == cifrado + ' qwe', 'the result as typed')
        self.el('usar-resultado').click()
        self.assertEqual(self.el('texto').get_attribute('value'), cifrado + ' qwe')
        self.assertEqual(self.estado('estado-texto'),
                         ('O resultado está agora na caixa de texto: cifre-o ou decifre-o.', False))
        self.assertEqual(self.roda_texto('DECIFRA', cifrado + ' qwe'), 'querida conceicao,\nate breve! abc')
        self.assertEqual(self.baixa('baixar-texto'), ('texto-decifrado.txt', b'querida conceicao,\nate breve! abc'))
        self.el('texto').clear()
        self.el('texto').send_keys('x')
        self.el('texto').send_keys(Keys.BACKSPACE)
        self.espera(lambda: self.estado('estado-texto') == ('Digite ou cole um texto para decifrar.', True),
                    'the word for an empty box')
        self.assertEqual(self.el('resultado').get_attribute('value'), '')
        self.assertFalse(self.el('baixar-texto').is_displayed())

    def test_copiar(self):
        """Copiar says what happened: the copy made, or a copy that failed."""
        if self.motor.nome == 'chromium':
            self.navegador.execute_cdp_cmd('Browser.grantPermissions', {
                'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        self.roda_texto('DECIFRA', 'qwe')
        self.el('copiar').click()
        self.espera(lambda: self.estado('estado-texto')[0] != 'Texto decifrado.', 'the copy')
        self.assertEqual(self.estado('estado-texto'), ('Resultado copiado.', False))
        if self.so_em('chromium'):
            copiado = self.navegador.execute_async_script(
                'const feito = arguments[0]; navigator.clipboard.readText().then(feito, (e) => feito("erro: " + e));')
            self.assertEqual(copiado, 'abc')
        self.navegador.execute_script("""
            navigator.clipboard.writeText = () => Promise.reject(new Error('negado'));
            document.execCommand = () => false;""")
        self.el('copiar').click()
        self.espera(lambda: self.estado('estado-texto')[0] != 'Resultado copiado.', 'the copy that fails')
        self.assertEqual(self.estado('estado-texto'),
                         ('Não foi possível copiar: selecione o resultado e copie-o você mesmo.', True))
        # A fallback that throws, as an old engine's may, is no copy either.
        self.roda_texto('DECIFRA', 'qwe')
        self.navegador.execute_script("document.execCommand = () => { throw new Error('negado'); };")
        self.el('copiar').click()
        self.espera(lambda: self.estado('estado-texto')[0] != 'Texto decifrado.', 'the copy that throws')
        self.assertEqual(self.estado('estado-texto'),
                         ('Não foi possível copiar: selecione o resultado e copie-o você mesmo.', True))

    def test_mensagens_e_controles(self):
        """What each control says or shows when there is nothing to do, and what the page's
        parts show: no file chosen, no result to use or copy, the copy made by selecting
        when the clipboard refuses, the download's label, the drop zone's highlight, a
        long text's result, a name at the length limit."""
        with self.subTest(o_que='sem arquivo'):
            self.el('cifrar-arquivo').click()
            self.assertEqual(self.estado(), ('Escolha um arquivo primeiro.', True))
        with self.subTest(o_que='sem resultado'):
            for botao, texto in (('usar-resultado', 'Não há resultado para usar.'),
                                 ('copiar', 'Não há resultado para copiar.')):
                self.navegador.execute_script("document.getElementById('estado-texto').textContent = ''")
                self.el(botao).click()
                self.espera(lambda: self.estado('estado-texto')[0] != '', 'the word of ' + botao)
                self.assertEqual(self.estado('estado-texto'), (texto, True))
        with self.subTest(o_que='copia por seleção'):
            self.roda_texto('DECIFRA', 'qwe')
            self.navegador.execute_script("""
                navigator.clipboard.writeText = () => Promise.reject(new Error('negado'));
                document.execCommand = (c) => {
                    const r = document.getElementById('resultado');
                    window.copiado = c === 'copy' ? r.value.slice(r.selectionStart, r.selectionEnd) : null;
                    return true;
                };""")
            self.el('copiar').click()
            self.espera(lambda: self.estado('estado-texto')[0] != 'Texto decifrado.', 'the copy')
            self.assertEqual(self.estado('estado-texto'), ('Resultado copiado.', False))
            self.assertEqual(self.navegador.execute_script('return window.copiado'), 'abc')
        with self.subTest(o_que='rótulo do download'):
            self.solta('\u202ecarta.txt', 'abc')
            self.roda('CIFRA')
            self.assertEqual(self.el('baixar').text, 'Baixar \u202ecarta.cif')
            self.assertEqual(self.navegador.execute_script(
                "return document.querySelector('#baixar bdi').textContent"), '\u202ecarta.cif')
        with self.subTest(o_que='zona de soltar'):
            realce = """
                const z = document.getElementById('zona');
                z.dispatchEvent(new DragEvent(arguments[0], {bubbles: true, cancelable: true}));
                return z.classList.contains('sobre');"""
            self.assertTrue(self.navegador.execute_script(realce, 'dragover'))
            self.assertFalse(self.navegador.execute_script(realce, 'dragleave'))
        with self.subTest(o_que='texto longo'):
            # Past a block of the WebAssembly, with a character cut by the block's edge.
            longo = 'a' + 'ã' * 600000 + '😀' * 1000
            self.assertEqual(self.roda_texto('CIFRA', longo), self.modelo_unicode('CIFRA', longo))
        with self.subTest(o_que='nome no limite'):
            # 200 bytes of UTF-8 in all are kept whole; one more, and the last letter goes.
            for base, esperado in (('a' * 196, 'a' * 196 + '.cif'), ('a' * 197, 'a' * 196 + '.cif'),
                                   ('ç' * 98, 'ç' * 98 + '.cif'), ('ç' * 99, 'ç' * 98 + '.cif')):
                self.solta(base + '.txt', 'abc')
                self.assertEqual(self.roda('CIFRA')[0], esperado)

    def test_compartilhar(self):
        """Where the browser can share files, a file run's result is offered to the share
        sheet, as the file offered to download; what the sheet answers is said. The
        headless browsers have no sheet: the page is given one, by the same API."""
        caminho = self.arquivo('carta.txt', b'abc\n')
        self.roda_arquivo('CIFRA', caminho)
        pode = self.navegador.execute_script(
            'return !!(navigator.canShare && navigator.canShare({files: [new File(["x"], "x.cif")]}))')
        self.assertEqual(self.el('compartilhar').is_displayed(), pode)
        self.navegador.execute_script("""
            window.compartilhados = [];
            navigator.canShare = (d) => d.files.length === 1;
            navigator.share = async (d) => {
                if (window.recusa)
                    throw new DOMException('no', window.recusa);
                compartilhados.push(d.files[0]);
            };""")
        for recusa, estado in ((None, ('carta.cif foi compartilhado.', False)),
                               ('AbortError', ('Nada foi compartilhado.', False)),
                               ('NotAllowedError', ('Não foi possível compartilhar carta.cif.', True))):
            with self.subTest(recusa=recusa):
                self.roda_arquivo('CIFRA', caminho)
                self.assertTrue(self.el('compartilhar').is_displayed())
                self.navegador.execute_script('window.recusa = arguments[0]', recusa)
                self.el('compartilhar').click()
                self.espera(lambda: self.estado()[0] != 'Arquivo cifrado, lido em Windows-1252: carta.cif está pronto '
                            'para baixar.', 'what the sheet answered')
                self.assertEqual(self.estado(), estado)
        compartilhado = self.navegador.execute_async_script("""
            const feito = arguments[0];
            const f = compartilhados[0];
            f.text().then((t) => feito([compartilhados.length, f.name, t]));""")
        self.assertEqual(compartilhado, [1, 'carta.cif', 'qwe\n'])
        # A refused run offers nothing to share.
        self.escolhe(self.arquivo('quebrado.txt', b'\xc3('), 'utf-8')
        self.roda('CIFRA')
        self.assertFalse(self.el('compartilhar').is_displayed())

    def test_compartilhado_de_outro_app(self):
        """The installed site takes a file shared from another app (the manifest's share
        target): the phone sends it to the site as a form, and the page opens with it as
        the file chosen, ready to run."""
        site = os.path.join(self.pasta, 'site')
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(ARGS.pagina)), 'site'), site)
        with open(os.path.join(site, 'manifest.webmanifest')) as f:
            alvo = json.load(f)['share_target']
        self.assertEqual((alvo['method'], alvo['enctype']), ('POST', 'multipart/form-data'))
        # The form the phone sends, from a page of the case's beside the site's (the site's
        # own policy lets no form be sent from it).
        with open(os.path.join(site, 'envio.html'), 'w', encoding='utf-8') as f:
            f.write('<!DOCTYPE html><meta charset="utf-8"><form id="envio" method="post" enctype="multipart/form-data" action="%s">'
                    '<input type="file" id="enviado" name="%s"></form>' % (
                        alvo['action'], alvo['params']['files'][0]['name']))
        _, endereco = self.servidor(site)
        self.abre(endereco)
        self.espera(lambda: self.navegador.execute_script('return !!navigator.serviceWorker.controller'),
                    'the service worker')
        self.abre(endereco + 'envio.html')
        conteudo = 'Querida Conceição,\n'.encode('utf-8')
        self.el('enviado').send_keys(self.arquivo('Carta da avó.txt', conteudo))
        self.navegador.execute_script("document.getElementById('envio').submit()")
        self.espera(lambda: self.navegador.execute_script(
            "return location.search === '?recebido' && document.readyState === 'complete' && "
            "document.getElementById('nome-do-arquivo').dataset.pronto === '1'"), 'the shared file taken')
        self.assertEqual(self.el('nome-do-arquivo').text, 'Carta da avó.txt')
        self.observa_os_blobs()
        nome, bytes_ = self.roda('CIFRA')
        self.assertEqual((nome, bytes_), ('Carta da avó.cif', self.modelo_unicode('CIFRA', conteudo.decode('utf-8')).encode('utf-8')))

    def test_de_um_servidor_web(self):
        """Served by a web server, not opened from disk, the page works the same."""
        _, endereco = self.servidor(os.path.dirname(os.path.abspath(ARGS.pagina)))
        self.abre(endereco + os.path.basename(ARGS.pagina))
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', 'Ação\n'.encode('utf-8')))
        self.assertEqual((nome, bytes_), ('carta.cif', 'qeqg\n'.encode('utf-8')))

    def test_grava_enquanto_sai(self):
        """Where the browser can write a chosen file as it goes, the page offers it and the
        result goes there. The save dialog cannot be answered headless: the page is given
        a file of the browser's own private file system in its place, by the same API."""
        _, endereco = self.servidor(os.path.dirname(os.path.abspath(ARGS.pagina)))
        self.abre(endereco + os.path.basename(ARGS.pagina))
        if not self.navegador.execute_script('return !!window.showSaveFilePicker'):
            # Not offered where the browser cannot do it.
            self.assertFalse(self.el('gravar-direto').is_displayed())
            self.so_em('chromium')
            return
        self.assertTrue(self.el('gravar-direto').is_displayed())
        self.navegador.execute_script("""
            window.showSaveFilePicker = async (o) => {
                window.sugerido = o.suggestedName;
                const pasta = await navigator.storage.getDirectory();
                return pasta.getFileHandle('saida-' + o.suggestedName, {create: true});
            };""")
        self.el('gravar-enquanto').click()
        conteudo = 'Querida Conceição, até breve! 😀\n'.encode('utf-8') * 100000
        self.escolhe(self.arquivo('carta.txt', conteudo))
        self.el('cifrar-arquivo').click()
        self.espera(lambda: self.parado() and self.estado()[0].endswith('.'), 'the run')
        self.assertEqual(self.estado(), ('Arquivo cifrado, lido em UTF-8, e gravado em saida-carta.cif.', False))
        self.assertFalse(self.el('baixar').is_displayed())
        gravado = self.navegador.execute_async_script("""
            const feito = arguments[0];
            navigator.storage.getDirectory().then((p) => p.getFileHandle('saida-carta.cif'))
                .then((h) => h.getFile()).then((f) => f.arrayBuffer())
                .then((b) => feito(Array.from(new Uint8Array(b)).map((x) => String.fromCharCode(x)).join('')));""")
        self.assertEqual(gravado.encode('latin-1'), self.modelo_unicode('CIFRA', conteudo.decode('utf-8')).encode('utf-8'))
        # Refused or cancelled, a run leaves no file behind.
        existe = """
            const [nome, feito] = arguments;
            navigator.storage.getDirectory().then((p) => p.getFileHandle(nome))
                .then(() => feito(true), () => feito(false));"""
        caminho = self.arquivo('mudou.txt', b'abc\n')
        self.escolhe(caminho)
        os.remove(caminho)
        self.el('cifrar-arquivo').click()
        self.espera(lambda: self.parado() and self.estado()[1], 'the refusal')
        self.assertFalse(self.navegador.execute_async_script(existe, 'saida-mudou.cif'))
        self.escolhe(self.arquivo('grande.txt', conteudo * 20))
        self.navegador.execute_script(self.OBSERVA, 'cancelar')
        self.el('cifrar-arquivo').click()
        self.espera(lambda: self.parado() and self.estado()[0].startswith('Cancelado'), 'the cancelled run')
        self.assertFalse(self.navegador.execute_async_script(existe, 'saida-grande.cif'))

    def test_site_instalavel_e_sem_rede(self):
        """The site, from a web server: its manifest and icons as a phone needs them to
        install it, and once opened it reloads and runs with the server gone."""
        site = os.path.join(os.path.dirname(os.path.abspath(ARGS.pagina)), 'site')
        with open(os.path.join(site, 'manifest.webmanifest')) as f:
            manifesto = json.load(f)
        self.assertEqual((manifesto['name'], manifesto['short_name'], manifesto['display'], manifesto['start_url']),
                         ('trocaletra', 'trocaletra', 'standalone', './'))
        self.assertTrue(manifesto['theme_color'] and manifesto['background_color'])
        tamanhos = set()
        for icone in manifesto['icons']:
            with open(os.path.join(site, icone['src']), 'rb') as f:
                png = f.read(24)
            self.assertEqual(png[:8], b'\x89PNG\r\n\x1a\n')
            lado = int.from_bytes(png[16:20], 'big'), int.from_bytes(png[20:24], 'big')
            self.assertEqual('%dx%d' % lado, icone['sizes'])
            tamanhos.add((icone['sizes'], icone.get('purpose', 'any')))
        self.assertLessEqual({('192x192', 'any'), ('512x512', 'any'), ('512x512', 'maskable')}, tamanhos)
        servidor, endereco = self.servidor(site)
        self.abre(endereco)
        self.assertEqual(self.navegador.execute_script(
            "return document.querySelector('link[rel=manifest]').href"), endereco + 'manifest.webmanifest')
        self.espera(lambda: self.navegador.execute_script('return !!navigator.serviceWorker.controller'),
                    'the service worker')
        self.espera(lambda: self.navegador.execute_async_script("""
            const feito = arguments[0];
            caches.keys().then((k) => Promise.all(k.map((n) => caches.open(n).then((c) => c.keys()))))
                .then((l) => feito(l.flat().length >= 6), () => feito(false));"""), 'the site kept')
        if self.so_em('chromium'):
            manifesto_do_navegador = self.navegador.execute_cdp_cmd('Page.getAppManifest', {})
            self.assertEqual(manifesto_do_navegador.get('errors'), [])
            # What chromium itself requires before it offers to install a site.
            self.assertEqual(self.navegador.execute_cdp_cmd('Page.getInstallabilityErrors', {}),
                             {'installabilityErrors': []})
        servidor.shutdown()
        servidor.server_close()
        # The address as it was, which the browser's own cache may also hold, and with a
        # query it never asked for, which only the service worker can answer.
        for pedido in (endereco, endereco + '?de=novo'):
            self.abre(pedido)
            self.assertEqual(self.navegador.title, 'trocaletra')
            self.assertEqual(self.roda_texto('CIFRA', 'abc'), 'qwe')
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        self.assertEqual((nome, bytes_), ('carta.cif', b'qwe\n'))
        # The browser started again with the network still down, as a phone opens the
        # installed site on a train: only the service worker has the site to give.
        # WebKit's MiniBrowser, under WebDriver, keeps a site's data for its own run only.
        if self.so_em('chromium', 'firefox'):
            self.novo_navegador()
            self.abre(endereco)
            self.assertEqual(self.navegador.title, 'trocaletra')
            self.assertEqual(self.roda_texto('CIFRA', 'abc'), 'qwe')

    def test_site_que_se_atualiza(self):
        """The site's files replaced by a new version's, which the server gives with a date
        and no word on caching, as static hosts do: the open page says a new version is
        ready, the next reload shows it, and only the new version's files are kept."""
        site = os.path.join(self.pasta, 'site')
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(ARGS.pagina)), 'site'), site)
        # Published a day ago: by the server's date alone, a browser takes a file for fresh
        # for a tenth of its age.
        for nome in os.listdir(site):
            os.utime(os.path.join(site, nome), (time.time() - 86400, time.time() - 86400))
        _, endereco = self.servidor(site)
        self.abre(endereco)
        self.espera(lambda: self.navegador.execute_script('return !!navigator.serviceWorker.controller'),
                    'the service worker')
        guardados = """
            const feito = arguments[0];
            (async () => {
                const l = [];
                for (const n of await caches.keys()) {
                    const c = await caches.open(n);
                    for (const p of await c.keys())
                        l.push([n, new URL(p.url).pathname, (await (await c.match(p)).text()).includes('marca-da-versao')]);
                }
                return l;
            })().then(feito, (e) => feito(String(e)));"""
        self.espera(lambda: len(self.navegador.execute_async_script(guardados)) == 6, 'the site kept')
        self.navegador.refresh()
        with open(os.path.join(site, 'index.html'), encoding='utf-8') as f:
            pagina = f.read()
        with open(os.path.join(site, 'servico.js'), encoding='utf-8') as f:
            servico = f.read()
        antigo = re.search(r'trocaletra-[0-9a-f]+', servico).group(0)
        with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
            f.write(pagina.replace('<h1>trocaletra</h1>', '<h1>trocaletra</h1><p id="marca-da-versao">2</p>'))
        with open(os.path.join(site, 'servico.js'), 'w', encoding='utf-8') as f:
            f.write(servico.replace(antigo, 'trocaletra-versao-nova'))
        self.abre(endereco)
        self.espera(lambda: self.el('versao-nova').is_displayed(), 'the word of a new version')
        self.espera(lambda: {n for n, _, _ in self.navegador.execute_async_script(guardados)} ==
                    {'trocaletra-versao-nova'}, 'the old version let go')
        self.el('atualizar').click()
        self.espera(lambda: self.navegador.execute_script("return !!document.getElementById('marca-da-versao')"),
                    'the new version shown')
        guardado = self.navegador.execute_async_script(guardados)
        self.assertEqual(len(guardado), 6)
        self.assertIn(['trocaletra-versao-nova', '/index.html', True], guardado)
        self.assertFalse(self.el('versao-nova').is_displayed())
        self.assertEqual(self.roda_texto('CIFRA', 'abc'), 'qwe')

    def test_nenhuma_requisicao(self):
        """The page asks for nothing: its policy allows no request, and after a run of each
        kind the browser has made none but for the page itself and its own blob: URLs."""
        politica = self.navegador.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("default-src 'none'", politica)
        self.assertNotIn('connect-src', politica)
        self.roda_texto('CIFRA', 'abc')
        self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        self.assertEqual(self.navegador.execute_script("return performance.getEntriesByType('resource').length"), 0)
        if self.so_em('chromium'):
            pedidos = []
            for entrada in self.navegador.get_log('performance'):
                m = json.loads(entrada['message'])['message']
                # What the page and its worker asked for; the browser's own pages (its new tab
                # among them) are not the page's.
                if m['method'] == 'Network.requestWillBeSent' and \
                        m['params'].get('documentURL', '').split(':', 1)[0] in ('file', 'blob'):
                    pedidos.append(m['params']['request']['url'])
            self.assertEqual([p for p in pedidos if p.split(':', 1)[0] not in ('file', 'blob')], [])
            erros = [l['message'] for l in self.navegador.get_log('browser') if l['level'] == 'SEVERE']
            self.assertEqual(erros, [])

    def test_telas_de_celular_e_de_computador(self):
        """At 1280, 360 and 320 px, light and dark: no sideways scrolling, even with an
        80-letter name; every control at least 44 px tall; the key whole; axe-core finds
        no WCAG 2.2 A or AA violation, with a result and a refusal shown. Screenshots kept."""
        if not os.path.exists(ARGS.axe):
            falta = ARGS.axe + ' is missing (npm ci --prefix tests/navegador)'
            # CI's machine has everything the suite needs: there a check that cannot run fails.
            if os.environ.get('CI') == 'true':
                self.fail('skipped under CI: ' + falta)
            self.skipTest(falta)
        with open(ARGS.axe) as f:
            axe = f.read()
        os.makedirs(ARGS.artefatos, exist_ok=True)
        for esquema in ('light', 'dark'):
            if esquema != 'light' and self.motor.esquema_na_partida:
                # A browser of its own, started in the dark scheme.
                self.navegador = self.motor.inicia(self, esquema)
                self.abre('file://' + os.path.abspath(ARGS.pagina))
            self.telas(esquema, axe)

    def telas(self, esquema, axe):
        """The checks of the screens, in one scheme, with a result and a refusal shown."""
        self.roda_texto('CIFRA', 'Querida Conceição, até breve!')
        self.solta('Carta' * 16 + '.txt', 'abc')
        self.roda('CIFRA')
        self.escolhe(self.arquivo('quebrado.txt', b'\xc3('), 'utf-8')
        self.roda('CIFRA')
        self.assertTrue(self.estado()[1])
        # A refusal shows as one by more than its colour: a mark before it and a border.
        self.assertEqual(self.navegador.execute_script("""
            const e = document.getElementById('estado');
            return [getComputedStyle(e, '::before').content, parseFloat(getComputedStyle(e).borderLeftWidth) > 0];"""),
            ['"⚠ "', True])
        for largura in (1280, 360, 320):
            with self.subTest(largura=largura, esquema=esquema):
                if not self.motor.tela(self, largura, 900, esquema) and not self.so_em():
                    continue
                self.assertEqual(self.navegador.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches"),
                                 esquema == 'dark')
                self.espera(lambda: self.navegador.execute_script('return innerWidth') == largura, 'the width')
                largo = self.navegador.execute_script(
                    'return [document.documentElement.scrollWidth, document.documentElement.clientWidth]')
                self.assertLessEqual(largo[0], largo[1], 'the page scrolls sideways')
                if largura < 600:
                    # A refusal shows where the user pressed, not below the fold.
                    self.navegador.execute_script('scrollTo(0, 0)')
                    self.escolhe(self.arquivo('quebrado.txt', b'\xc3('), 'utf-8')
                    self.roda('CIFRA')
                    self.assertTrue(self.navegador.execute_script(
                        "const r = document.getElementById('estado').getBoundingClientRect();"
                        "return r.top >= 0 && Math.floor(r.bottom) <= innerHeight;"), "the refusal is off screen")
                baixos = self.navegador.execute_script("""
                    return Array.from(document.querySelectorAll('button, .botao, select, textarea, input[type=checkbox] + label'))
                        .filter((e) => e.offsetParent !== null && e.getBoundingClientRect().height < 44)
                        .map((e) => (e.id || e.className) + ': ' + e.getBoundingClientRect().height);""")
                self.assertEqual(baixos, [])
                chave = self.navegador.execute_script("""
                    const c = document.querySelector('.chave');
                    return [c.scrollWidth <= c.clientWidth, c.getBoundingClientRect().right <= innerWidth,
                            c.querySelectorAll('td').length];""")
                self.assertEqual(chave, [True, True, 52])
                violacoes = self.navegador.execute_async_script(axe + """
                    const feito = arguments[arguments.length - 1];
                    axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']}})
                        .then((r) => feito(r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target).join(' '))),
                              (e) => feito(['axe: ' + e]));""")
                self.assertEqual(violacoes, [])
                altura = self.navegador.execute_script('return document.documentElement.scrollHeight')
                self.motor.tela(self, largura, altura, esquema)
                self.navegador.save_screenshot(os.path.join(
                    ARGS.artefatos, 'pagina-%s-%d-%s.png' % (self.motor.nome, largura, esquema)))

    def test_teclado_nomes_e_foco(self):
        """Every control has a Portuguese name of its own; the keyboard alone runs the page,
        and the focus stays on the button pressed, then goes to the download link."""
        nomes = self.navegador.execute_script('''
            const nomes = [];
            for (const e of document.querySelectorAll('input, select, textarea, button, progress, a.botao')) {
                const rotulo = e.labels && e.labels.length ? e.labels[0].textContent.trim()
                             : (e.getAttribute('aria-label') || e.textContent.trim());
                nomes.push(rotulo);
            }
            return nomes;''')
        self.assertNotIn('', nomes)
        self.assertEqual(len(nomes), len(set(nomes)), nomes)
        for id_, nome in (('cifrar-texto', 'Cifrar o texto'), ('decifrar-texto', 'Decifrar o texto'),
                          ('cifrar-arquivo', 'Cifrar o arquivo'), ('decifrar-arquivo', 'Decifrar o arquivo')):
            self.assertEqual(self.el(id_).text, nome)
        self.assertEqual([self.el(i).get_attribute('role') for i in ('estado', 'estado-texto')], ['status', 'status'])
        self.assertLessEqual(self.navegador.execute_script(
            "return document.getElementById('arquivo').getBoundingClientRect().width"), 1)
        self.assertEqual(self.navegador.find_element(By.CSS_SELECTOR, 'label[for=arquivo]').text, 'Escolher um arquivo')
        corpo = self.navegador.find_element(By.TAG_NAME, 'body')
        corpo.click()
        ativo = lambda: self.navegador.switch_to.active_element.get_attribute('id')
        for _ in range(10):
            if ativo() == 'texto':
                break
            self.navegador.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(ativo(), 'texto')
        self.navegador.switch_to.active_element.send_keys('abc')
        self.navegador.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(ativo(), 'cifrar-texto')
        self.aperta_com_enter(self.navegador.switch_to.active_element)
        self.espera(lambda: self.el('resultado').get_attribute('value') == 'qwe', 'the run by the keyboard')
        self.assertEqual(ativo(), 'cifrar-texto')
        self.escolhe(self.arquivo('carta.txt', b'abc\n'))
        self.aperta_com_enter(self.el('decifrar-arquivo'))
        self.espera_a_execucao()
        self.assertEqual(ativo(), 'baixar')


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument('--pagina', required=True)
    p.add_argument('--programa', required=True)
    p.add_argument('--artefatos', required=True)
    p.add_argument('--motor', choices=sorted(MOTORES), default='chromium')
    p.add_argument('--axe', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), 'navegador',
                                                 'node_modules', 'axe-core', 'axe.min.js'))
    p.add_argument('casos', nargs='*')
    ARGS, resto = p.parse_known_args()
    nomes = ['Pagina.test_' + c for c in ARGS.casos] if ARGS.casos else None
    carregador = unittest.TestLoader()
    suite = carregador.loadTestsFromNames(nomes, sys.modules[__name__]) if nomes else \
        carregador.loadTestsFromTestCase(Pagina)
    r = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if r.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
