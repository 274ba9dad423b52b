#!/bin/sh
# The field's format and lint tools over the tree, each of which fails on what it finds:
#   tests/lint.sh BUILD
# BUILD is a build folder configured with compile commands (the lint preset's, clang's).
# clang-format for the layout of the C++; clang-tidy (.clang-tidy) and cppcheck for its
# code, on the POSIX side, which this machine compiles (the Windows files are compiled,
# warnings as errors, by the windows preset); shellcheck for the shell scripts; eslint
# (web/.eslintrc.json, tests/navegador/.eslintrc.json) and node --check for the page's
# scripts and the tests' bridge to firefox; pyflakes for the Python.
set -eu
build=$(realpath "$1")
cd "$(dirname "$0")/.."

fontes=$(find app cipher arquivos codificacoes tests web bench packaging -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
# shellcheck disable=SC2086 # one word a file, and no file name has a blank
clang-format --dry-run --Werror $fontes
# Its count of the system headers' warnings, which it does not show, goes to a log.
clang-tidy --quiet -p "$build" app/posix.cpp app/trocaletra.cpp cipher/filtros.cpp codificacoes/codificacoes.cpp \
    codificacoes/impressao.cpp arquivos/arquivos_posix.cpp arquivos/mesmo_arquivo.cpp arquivos/mesmo_arquivo_posix.cpp \
    2>"$build/clang-tidy.log" || { cat "$build/clang-tidy.log"; exit 1; }
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr --std=c++17 \
    -I app -I cipher -I arquivos -I codificacoes app cipher arquivos codificacoes

# Every shell script, by its first line or its name: those that are sourced say their
# shell to shellcheck themselves.
scripts=$(find . -path ./.git -prune -o -path './build*' -prune -o -name node_modules -prune -o -type f -print | LC_ALL=C sort |
    while read -r f; do
        case $f in
        *.sh | *.bash | ./.ci/run) echo "$f" ;;
        *) if head -n1 "$f" | grep -qE '^#!(/usr)?/bin/(env )?(ba|da)?sh'; then echo "$f"; fi ;;
        esac
    done)
# shellcheck disable=SC2086
shellcheck -S warning $scripts

NODE_PATH=/usr/share/nodejs eslint web/pagina.js web/trabalhador.js web/servico.js tests/navegador/ponte_firefox.mjs
for js in web/pagina.js web/trabalhador.js web/servico.js tests/navegador/ponte_firefox.mjs; do
    node --check "$js"
done
pyflakes3 tests/*.py bench/*.py packaging/*.py
echo "lint: clang-format, clang-tidy, cppcheck, shellcheck, eslint and pyflakes found nothing"
