#!/usr/bin/python3
"""Writes tabelas_nfc.h, the Unicode data that composing a text (NFC) needs, from the
Unicode Character Database as Debian's unicode-data package installs it:

    codificacoes/tabelas_nfc.py /usr/share/unicode > codificacoes/tabelas_nfc.h
"""

import os
import sys

pasta = sys.argv[1]


def intervalo(campo):
    if '..' in campo:
        a, b = campo.split('..')
        return range(int(a, 16), int(b, 16) + 1)
    return range(int(campo, 16), int(campo, 16) + 1)


classe = {}
decomposicao = {}
versao = None
with open(os.path.join(pasta, 'UnicodeData.txt')) as f:
    inicio = None
    for linha in f:
        c = linha.split(';')
        cp = int(c[0], 16)
        if c[3] != '0':
            classe[cp] = int(c[3])
        if c[5] and not c[5].startswith('<'):
            decomposicao[cp] = [int(x, 16) for x in c[5].split()]

excluidos = set()
with open(os.path.join(pasta, 'DerivedNormalizationProps.txt')) as f:
    for linha in f:
        if linha.startswith('# DerivedNormalizationProps-'):
            versao = linha.split('-')[1].split('.txt')[0]
        campos = [x.strip() for x in linha.split('#')[0].split(';')]
        if len(campos) >= 2 and campos[1] == 'Full_Composition_Exclusion':
            excluidos.update(intervalo(campos[0]))


def completa(cp):
    if cp not in decomposicao:
        return [cp]
    return [x for d in decomposicao[cp] for x in completa(d)]


pares = sorted((d[0], d[1], cp) for cp, d in decomposicao.items() if len(d) == 2 and cp not in excluidos)
# A character that is another character by another name (a singleton, which NFC would
# replace: the Kelvin sign by K, U+F900 by U+8C48) is kept as it is; only letters and
# their combining marks are composed. The marks among them (U+0340 is U+0300) still are.
completas = sorted((cp, completa(cp)) for cp, d in decomposicao.items() if len(d) > 1 or cp in classe)
largura = max(len(d) for _, d in completas)
assert largura <= 4
# What lets the composer pass below U+0300 with no lookup: nothing there is a mark, none
# is the second of a pair, and none changes when composed alone.
assert min(classe) >= 0x300 and min(p[1] for p in pares) >= 0x300
assert all(cp not in excluidos for cp in range(0x300))

grupos = []
for cp in sorted(classe):
    if grupos and grupos[-1][1] == cp - 1 and grupos[-1][2] == classe[cp]:
        grupos[-1][1] = cp
    else:
        grupos.append([cp, cp, classe[cp]])

print('// Made by tabelas_nfc.py from the Unicode Character Database %s (Debian\'s' % versao)
print('// unicode-data): codificacoes/tabelas_nfc.py /usr/share/unicode > codificacoes/tabelas_nfc.h')
print('#pragma once')
print()
print('#include <cstdint>')
print()
print('/// A run of code points of one canonical combining class, other than zero.')
print('struct Classe_nfc {')
print('    std::uint32_t primeiro, ultimo;')
print('    std::uint8_t classe;')
print('};')
print()
print('/// A code point and its full canonical decomposition, up to %d code points, zero-padded.' % largura)
print('struct Decomposicao_nfc {')
print('    std::uint32_t ponto;')
print('    std::uint32_t partes[%d];' % largura)
print('};')
print()
print('/// Two code points and the one they compose to.')
print('struct Par_nfc {')
print('    std::uint32_t primeiro, segundo, composto;')
print('};')
print()
print('// clang-format off')
print('/// The combining classes, by code point.')
print('inline constexpr Classe_nfc classes_nfc[] = {')
for a, b, k in grupos:
    print('    {0x%X, 0x%X, %d},' % (a, b, k))
print('};')
print()
print('/// The canonical decompositions but the Hangul syllables\', by code point.')
print('inline constexpr Decomposicao_nfc decomposicoes_nfc[] = {')
for cp, d in completas:
    print('    {0x%X, {%s}},' % (cp, ', '.join('0x%X' % x for x in d + [0] * (largura - len(d)))))
print('};')
print()
print('/// The pairs that compose, by first and second code point; the Hangul syllables are made by rule.')
print('inline constexpr Par_nfc pares_nfc[] = {')
for a, b, cp in pares:
    print('    {0x%X, 0x%X, 0x%X},' % (a, b, cp))
print('};')
print('// clang-format on')
