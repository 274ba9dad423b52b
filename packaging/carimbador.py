#!/usr/bin/python3
"""A time-stamping authority on 127.0.0.1, for the release checks: answers each RFC 3161
request that osslsigncode posts with `openssl ts -reply`, signed by a test certificate.

    carimbador.py FOLDER

FOLDER holds tsa.cnf, tsa.key, tsa.pem and ac.pem (the authority that issued it). The
server listens on a port the kernel gives it, which it writes to FOLDER/porta once it
listens, and serves until it is ended.
"""

import http.server
import os
import subprocess
import sys

pasta = sys.argv[1]


class Carimbo(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        pedido = self.rfile.read(int(self.headers['Content-Length']))
        r = subprocess.run(['openssl', 'ts', '-reply', '-config', 'tsa.cnf', '-queryfile', '/dev/stdin',
                            '-inkey', 'tsa.key', '-signer', 'tsa.pem', '-chain', 'ac.pem', '-out', '/dev/stdout'],
                           input=pedido, capture_output=True, cwd=pasta)
        self.send_response(200 if r.returncode == 0 else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(r.stdout)))
        self.end_headers()
        self.wfile.write(r.stdout)


servidor = http.server.HTTPServer(('127.0.0.1', 0), Carimbo)
with open(os.path.join(pasta, 'porta.novo'), 'w') as f:
    f.write('%d\n' % servidor.server_address[1])
os.replace(os.path.join(pasta, 'porta.novo'), os.path.join(pasta, 'porta'))
servidor.serve_forever()
