#!/bin/sh
# The field's format and lint tools over the tree, each of which fails on what it finds:
#   tests/lint.sh BUILD
# BUILD is a build folder configured with compile commands (the lint preset's, clang's).
# clang-format for the layout of the C++; clang-tidy (.clang-tidy) and cppcheck for its
# code, every file that a build compiles; shellcheck for the shell scripts; eslint
# (web/.eslintrc.json, tests/navegador/.eslintrc.json) and node --check for the page's
# scripts and the tests' bridge to firefox; pyflakes for the Python.
set -eu
build=$(realpath "$1")
cd "$(dirname "$0")/.."

fontes=$(find app cipher arquivos codificacoes tests web bench packaging -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
# shellcheck disable=SC2086 # one word a file, and no file name has a blank
clang-format --dry-run --Werror $fontes
# clang-tidy and cppcheck over every C++ file that a build compiles: the POSIX side with
# the lint build's compile commands (clang's, the tests among them); the Windows side with
# those of a mingw-w64 configuration made here, read by clang for mingw's target with
# g++'s own C++ headers; the page's entry with emscripten's headers; the benchmark's copy
# as bench.sh compiles it. Their counts of the system headers' warnings go to a log.
windows=$build/windows
cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DBUILD_TESTING=OFF >"$build/windows.log" 2>&1 || { cat "$build/windows.log"; exit 1; }
cabecalhos_mingw=$(x86_64-w64-mingw32-g++ -E -x c++ -v /dev/null 2>&1 |
    sed -n '/<...> search starts here:/,/End of search list/s|^ \(.*/c++.*\)|--extra-arg=-isystem\1|p')
emscripten=$(em-config CACHE)/sysroot/include
posix=$(find app cipher arquivos codificacoes tests -name '*.cpp' ! -name '*windows*' ! -path 'tests/navegador/*' | LC_ALL=C sort)
do_windows=$(find app arquivos packaging/windows tests -name '*windows*.cpp' -o -path 'packaging/windows/*.cpp' | LC_ALL=C sort)
paralelo() { xargs -n 1 -P "$(nproc)" "$@"; }
clang_tidy() {
    echo "$posix" | paralelo clang-tidy --quiet -p "$build" || return
    # shellcheck disable=SC2086 # one word an option
    echo "$do_windows" | paralelo clang-tidy --quiet -p "$windows" --extra-arg-before=--target=x86_64-w64-mingw32 \
        $cabecalhos_mingw || return
    clang-tidy --quiet web/trocaletra_web.cpp -- -std=c++17 --target=wasm32-unknown-emscripten -nostdinc++ \
        -isystem "$emscripten/c++/v1" -isystem "$emscripten" -I codificacoes || return
    clang-tidy --quiet bench/copia.cpp -- -std=c++17
}
clang_tidy >"$build/clang-tidy.out" 2>"$build/clang-tidy.log" || { cat "$build/clang-tidy.out" "$build/clang-tidy.log"; exit 1; }
# A loop written out, rather than an algorithm's call, is the code's plain style.
comum="--quiet --error-exitcode=1 --enable=warning,style,performance,portability --inline-suppr --std=c++17
    --suppress=useStlAlgorithm"
# shellcheck disable=SC2086
cppcheck $comum --library=posix -I app -I cipher -I arquivos -I codificacoes app/posix.cpp app/trocaletra.cpp \
    cipher arquivos codificacoes
# shellcheck disable=SC2086
cppcheck $comum --library=googletest -I tests -I cipher -I arquivos -I codificacoes $posix
# shellcheck disable=SC2086
cppcheck $comum --library=windows -D_WIN32 -I app -I cipher -I arquivos $do_windows
# shellcheck disable=SC2086
cppcheck $comum --library=emscripten -I codificacoes web/trocaletra_web.cpp bench/copia.cpp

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
