#!/usr/bin/python3
"""End to end: the web page in a real browser, held against the console program.

    pagina.py --pagina trocaletra.html --programa trocaletra --artefatos FOLDER [CASE...]

Runs the page in Debian's chromium, headless, driven by Debian's chromedriver and
python3-selenium, which download nothing. Every output the page offers is downloaded as
a user would download it and compared, byte for byte, with what the console program
writes for the same input. Screenshots go to FOLDER; everything else to a folder of
TMPDIR that the case removes again. With no CASE, every case runs.
"""

import argparse
import functools
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

ARGS = None

# What a run may take, at most, even on a loaded machine: a wait that lasts longer has hung.
LIMITE = 120

CHAVE = 'qwertyuiopasdfghjklzxcvbnm'


class Pagina(unittest.TestCase):
    """Each case starts a browser of its own, on a new profile, and a folder for downloads."""

    def setUp(self):
        self.pasta = tempfile.mkdtemp(prefix='trocaletra-pagina-')
        self.addCleanup(shutil.rmtree, self.pasta, True)
        self.baixados = os.path.join(self.pasta, 'baixados')
        os.mkdir(self.baixados)
        opcoes = webdriver.ChromeOptions()
        opcoes.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
        # Without the background networking, chromium asks this closed network for its
        # own services at every start; the page itself asks nothing.
        for a in ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--user-data-dir=' + os.path.join(self.pasta, 'perfil'), '--window-size=1280,900']:
            opcoes.add_argument(a)
        # Chromium will not start as root with its sandbox; the page's users are not root.
        if os.geteuid() == 0:
            opcoes.add_argument('--no-sandbox')
        opcoes.add_experimental_option('prefs', {'download.default_directory': self.baixados,
                                                 'download.prompt_for_download': False})
        opcoes.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        servico = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
        self.navegador = webdriver.Chrome(service=servico, options=opcoes)
        self.addCleanup(self.navegador.quit)
        self.navegador.execute_cdp_cmd('Browser.setDownloadBehavior',
                                       {'behavior': 'allow', 'downloadPath': self.baixados})
        self.abre('file://' + os.path.abspath(ARGS.pagina))

    def abre(self, endereco):
        self.navegador.get(endereco)
        self.espera(lambda: self.navegador.execute_script('return document.readyState') == 'complete')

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

    def estado(self):
        e = self.el('estado')
        return e.text, e.get_attribute('data-falha') == '1'

    def roda_arquivo(self, comando, caminho, codificacao='auto'):
        """Runs the page on a file; the download's name and bytes, or None and the refusal."""
        for nome in os.listdir(self.baixados):
            os.remove(os.path.join(self.baixados, nome))
        self.el('arquivo').send_keys(caminho)
        self.navegador.execute_script("document.getElementById('estado').textContent = ''")
        Select(self.el('codificacao')).select_by_value(codificacao)
        self.el('cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo').click()
        self.espera(lambda: self.estado()[1] or self.el('baixar').is_displayed(), 'the run')
        texto, falha = self.estado()
        if falha:
            self.assertFalse(self.el('baixar').is_displayed(), 'a refused run offers a download')
            return None, texto
        nome = self.el('baixar').get_attribute('download')
        self.el('baixar').click()
        destino = os.path.join(self.baixados, nome)
        self.espera(lambda: os.path.exists(destino) and not any(n.endswith('.crdownload')
                                                                 for n in os.listdir(self.baixados)),
                    'the download of ' + nome)
        with open(destino, 'rb') as f:
            return nome, f.read()

    def roda_texto(self, comando, texto):
        caixa = self.el('texto')
        caixa.clear()
        self.navegador.execute_script("arguments[0].value = arguments[1]", caixa, texto)
        self.navegador.execute_script("document.getElementById('resultado').value = '';"
                                      "document.getElementById('estado').textContent = ''")
        self.el('cifrar-texto' if comando == 'CIFRA' else 'decifrar-texto').click()
        self.espera(lambda: self.el('estado').text not in ('', 'Cifrando…', 'Decifrando…'), 'the run')
        return self.el('resultado').get_attribute('value')

    def modelo_unicode(self, comando, texto):
        """What the page must make of Unicode text: the console program's bytes for each
        character that Windows-1252 has, every other character as it was. Those go to the
        console program as 0x81, a byte it passes unchanged, and are put back in its place."""
        fora = []
        entrada = bytearray()
        for c in texto:
            try:
                b = c.encode('windows-1252')
            except UnicodeEncodeError:
                b = b'\x81'
            if b == b'\x81':
                fora.append(c)
            entrada += b
        restantes = iter(fora)
        return ''.join(next(restantes) if b == 0x81 else bytes([b]).decode('windows-1252')
                       for b in self.console(comando, bytes(entrada)))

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
        self.assertEqual((nome, decifrado), ('carta.txt', self.console('DECIFRA', esperado).decode('latin-1').encode('utf-8')))

    def test_caracteres_que_o_windows_1252_nao_tem(self):
        """Emoji, other scripts, U+0081 and a BOM pass unchanged; the rest as the console does."""
        texto = '\ufeffAção 😀 Ελλάδα, Москва — «€» \u0081 fim\nÚltima linha 🇧🇷!\n'
        for comando in ('CIFRA', 'DECIFRA'):
            with self.subTest(comando=comando):
                esperado = self.modelo_unicode(comando, texto)
                nome, bytes_ = self.roda_arquivo(comando, self.arquivo('unicode.txt', texto.encode('utf-8')))
                self.assertEqual(bytes_.decode('utf-8'), esperado)
                self.assertTrue(bytes_.startswith(b'\xef\xbb\xbf'), 'the BOM stays')
                self.assertEqual(self.roda_texto(comando, texto.lstrip('\ufeff')), esperado.lstrip('\ufeff'))

    def test_nomes_do_resultado(self):
        """A final .txt (or .cif when deciphering), in any case, replaced; otherwise added."""
        casos = [('CIFRA', 'carta.txt', 'carta.cif'), ('CIFRA', 'CARTA.TXT', 'CARTA.cif'),
                 ('CIFRA', 'notas', 'notas.cif'), ('CIFRA', 'carta.txt.bak', 'carta.txt.bak.cif'),
                 ('DECIFRA', 'carta.cif', 'carta.txt'), ('DECIFRA', 'x.CiF', 'x.txt'),
                 ('DECIFRA', 'carta.txt', 'carta.txt.txt'), ('CIFRA', 'Ação 1.txt', 'Ação 1.cif')]
        for comando, entrada, saida in casos:
            with self.subTest(entrada=entrada, comando=comando):
                nome, _ = self.roda_arquivo(comando, self.arquivo(entrada, b'abc\n'))
                self.assertEqual(nome, saida)

    def test_recusas_e_a_proxima_execucao(self):
        """Invalid UTF-8 read as UTF-8 is refused, with nothing to download; the next run
        works. Read as automatic, the same file is Windows-1252. An empty file is an
        empty result."""
        invalido = b'Texto \xc3( quebrado\n'
        caminho = self.arquivo('quebrado.txt', invalido)
        nome, texto = self.roda_arquivo('CIFRA', caminho, 'utf-8')
        self.assertIsNone(nome)
        self.assertIn('UTF-8', texto)
        nome, bytes_ = self.roda_arquivo('CIFRA', caminho, 'auto')
        self.assertEqual(bytes_, self.console('CIFRA', invalido))
        self.assertIn('Windows-1252', self.estado()[0])
        self.assertEqual(self.roda_texto('CIFRA', 'abc'), 'qwe')
        nome, bytes_ = self.roda_arquivo('DECIFRA', self.arquivo('vazio.cif', b''))
        self.assertEqual((nome, bytes_), ('vazio.txt', b''))

    def test_arquivo_que_muda_depois_de_escolhido(self):
        """A file written again after it was chosen cannot be read: the program's own read
        error, with nothing to download; the next run works."""
        for comando, mensagem in (('CIFRA', 'Erro ao ler o arquivo em texto claro'),
                                  ('DECIFRA', 'Erro ao ler o arquivo em texto cifrado')):
            with self.subTest(comando=comando):
                caminho = self.arquivo('carta.txt', b'Texto de uma carta.\n')
                self.el('arquivo').send_keys(caminho)
                with open(caminho, 'ab') as f:
                    f.write(b'Mais uma linha, escrita depois.\n')
                self.el('cifrar-arquivo' if comando == 'CIFRA' else 'decifrar-arquivo').click()
                self.espera(lambda: self.estado()[1] or self.el('baixar').is_displayed(), 'the run')
                self.assertEqual(self.estado(), (mensagem, True))
                self.assertFalse(self.el('baixar').is_displayed())
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        self.assertEqual((nome, bytes_), ('carta.cif', b'qwe\n'))

    def test_arquivo_solto_na_pagina(self):
        """A file dropped on the page is the file chosen."""
        self.navegador.execute_script("""
            const dados = new DataTransfer();
            dados.items.add(new File(['Ação\\n'], 'solto.txt'));
            document.getElementById('zona').dispatchEvent(new DragEvent('drop', {dataTransfer: dados, bubbles: true}));""")
        self.assertEqual(self.el('nome-do-arquivo').text, 'solto.txt')
        self.el('cifrar-arquivo').click()
        self.espera(lambda: self.el('baixar').is_displayed(), 'the run')
        self.assertEqual(self.el('baixar').get_attribute('download'), 'solto.cif')
        self.el('baixar').click()
        destino = os.path.join(self.baixados, 'solto.cif')
        self.espera(lambda: os.path.exists(destino), 'the download')
        with open(destino, 'rb') as f:
            self.assertEqual(f.read(), 'qeqg\n'.encode('utf-8'))

    def test_arquivo_grande(self):
        """A file of 16 MiB, as the console program writes it; the progress shown meanwhile."""
        bloco = ''.join('Linha %d da carta, com Acentuação e ÇÃO.\n' % i for i in range(2000)).encode('latin-1')
        grande = (bloco * (16 * 2**20 // len(bloco) + 1))[:16 * 2**20]
        caminho = self.arquivo('grande.txt', grande)
        for comando in ('CIFRA', 'DECIFRA'):
            with self.subTest(comando=comando):
                nome, bytes_ = self.roda_arquivo(comando, caminho, 'windows-1252')
                self.assertEqual(hashlib.sha256(bytes_).hexdigest(),
                                 hashlib.sha256(self.console(comando, grande)).hexdigest())

    def test_texto_e_copiar(self):
        """The text box, both ways, and the result copied to the clipboard."""
        self.navegador.execute_cdp_cmd('Browser.grantPermissions', {
            'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
        claro = 'Querida Conceição,\nATÉ BREVE!'
        cifrado = self.roda_texto('CIFRA', claro)
        self.assertEqual(cifrado, self.modelo_unicode('CIFRA', claro))
        self.assertEqual(self.roda_texto('DECIFRA', cifrado), 'querida conceicao,\nate breve!')
        self.el('copiar').click()
        copiado = self.navegador.execute_async_script(
            'const feito = arguments[0]; navigator.clipboard.readText().then(feito, (e) => feito("erro: " + e));')
        self.assertEqual(copiado, 'querida conceicao,\nate breve!')

    def test_de_um_servidor_web(self):
        """Served by a web server, not opened from disk, the page works the same."""
        pasta = os.path.dirname(os.path.abspath(ARGS.pagina))
        manipulador = functools.partial(http.server.SimpleHTTPRequestHandler, directory=pasta)
        servidor = http.server.ThreadingHTTPServer(('127.0.0.1', 0), manipulador)
        threading.Thread(target=servidor.serve_forever, daemon=True).start()
        self.addCleanup(servidor.shutdown)
        self.abre('http://127.0.0.1:%d/%s' % (servidor.server_address[1], os.path.basename(ARGS.pagina)))
        nome, bytes_ = self.roda_arquivo('CIFRA', self.arquivo('carta.txt', 'Ação\n'.encode('utf-8')))
        self.assertEqual((nome, bytes_), ('carta.cif', 'qeqg\n'.encode('utf-8')))

    def test_nenhuma_requisicao(self):
        """The page asks for nothing: its policy allows no request, and after a run of each
        kind the browser has made none but for the page itself and its own blob: URLs."""
        politica = self.navegador.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("default-src 'none'", politica)
        self.assertNotIn('connect-src', politica)
        self.roda_texto('CIFRA', 'abc')
        self.roda_arquivo('CIFRA', self.arquivo('carta.txt', b'abc\n'))
        pedidos = []
        for entrada in self.navegador.get_log('performance'):
            m = json.loads(entrada['message'])['message']
            # What the page and its worker asked for; the browser's own pages (its new tab
            # among them) are not the page's.
            if m['method'] == 'Network.requestWillBeSent' and \
                    m['params'].get('documentURL', '').split(':', 1)[0] in ('file', 'blob'):
                pedidos.append(m['params']['request']['url'])
        self.assertEqual([p for p in pedidos if p.split(':', 1)[0] not in ('file', 'blob')], [])
        self.assertEqual(self.navegador.execute_script("return performance.getEntriesByType('resource').length"), 0)
        erros = [l['message'] for l in self.navegador.get_log('browser') if l['level'] == 'SEVERE']
        self.assertEqual(erros, [])

    def test_telas_pequena_e_grande(self):
        """Readable at 360 px and at 1280 px, with no sideways scrolling: screenshots kept."""
        os.makedirs(ARGS.artefatos, exist_ok=True)
        self.roda_texto('CIFRA', 'Querida Conceição, até breve!')
        for largura in (360, 1280):
            with self.subTest(largura=largura):
                self.navegador.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': largura, 'height': 900, 'deviceScaleFactor': 1, 'mobile': largura < 600})
                time.sleep(0.2)
                largo = self.navegador.execute_script(
                    'return [document.documentElement.scrollWidth, document.documentElement.clientWidth]')
                self.assertLessEqual(largo[0], largo[1], 'the page scrolls sideways')
                altura = self.navegador.execute_script('return document.documentElement.scrollHeight')
                self.navegador.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': largura, 'height': altura, 'deviceScaleFactor': 1, 'mobile': largura < 600})
                self.navegador.save_screenshot(os.path.join(ARGS.artefatos, 'pagina-%d.png' % largura))

    def test_teclado_rotulos_e_portugues(self):
        """Every control has a Portuguese name; the keyboard alone runs the page; the file
        button is the page's own Portuguese label, the browser's own hidden."""
        sem_nome = self.navegador.execute_script('''
            const falta = [];
            for (const e of document.querySelectorAll('input, select, textarea, button, progress')) {
                const rotulo = e.labels && e.labels.length ? e.labels[0].textContent.trim()
                             : (e.getAttribute('aria-label') || e.textContent.trim());
                if (!rotulo) falta.push(e.id);
            }
            return falta;''')
        self.assertEqual(sem_nome, [])
        self.assertEqual(self.el('estado').get_attribute('role'), 'status')
        entrada = self.el('arquivo')
        self.assertLessEqual(entrada.size['width'], 1)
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
        self.navegador.switch_to.active_element.send_keys(Keys.ENTER)
        self.espera(lambda: self.el('resultado').get_attribute('value') == 'qwe', 'the run by the keyboard')


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument('--pagina', required=True)
    p.add_argument('--programa', required=True)
    p.add_argument('--artefatos', required=True)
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
