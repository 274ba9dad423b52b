#!/bin/sh
# Builds and runs the whole test suite: a release build, then one under the
# address and undefined-behaviour sanitizers.
set -eu
cd "$(dirname "$0")"
cmake --workflow --preset release
cmake --workflow --preset sanitizado
