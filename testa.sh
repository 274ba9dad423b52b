#!/bin/sh
# Builds and runs the whole test suite: the format and lint tools over the tree; a release build; one under the address and
# undefined-behaviour sanitizers; one with clang, so that both compilers keep the project
# free of warnings; one with gcov's coverage counters, whose own work at exit the
# suite must not take for the program's; the programs for arm64, armhf and s390x, cross-built
# and run under qemu-user by the same end-to-end tests; and the Windows program,
# cross-built with mingw-w64 and run by them under Wine; and the web page, built in
# WebAssembly and tried in a real browser against the console program.
set -eu
cd "$(dirname "$0")"
# ctest runs one test at a time unless told: as many as this machine has cores.
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL
cmake --workflow --preset lint
cmake --workflow --preset release
cmake --workflow --preset sanitizado
cmake --workflow --preset clang
cmake --workflow --preset cobertura
for arquitetura in arm64 armhf s390x; do
    cmake --workflow --preset "$arquitetura"
done
cmake --workflow --preset qemu
cmake --workflow --preset windows
cmake --workflow --preset wine
cmake --workflow --preset web
cmake --workflow --preset navegador
