#!/bin/sh
# Builds and runs the whole test suite: a release build; one under the address and
# undefined-behaviour sanitizers; and the Windows program, cross-built with mingw-w64
# and run under Wine by the same end-to-end tests.
set -eu
cd "$(dirname "$0")"
cmake --workflow --preset release
cmake --workflow --preset sanitizado
cmake --workflow --preset windows
cmake --workflow --preset wine
