#!/bin/bash
# Installs on Debian (as root) everything that the whole test suite needs: ./testa.sh,
# the packaging checks and release scripts under packaging/ and the benchmark scripts.
# This is the one list; CI runs this script too.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

pacotes=(
    cmake make g++ libgtest-dev               # the program and its tests
    clang                                     # the second compiler, which must warn of nothing too
    strace                                    # file-status calls made to fail
    acl                                       # an input whose group an ACL denies
    bindfs                                    # look-alike files on two file systems
    qemu-user g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
    g++-mingw-w64-x86-64 wine64               # the Windows program, run under Wine
    msitools wixl zip faketime                # the Windows installer (dated by faketime) and .zip
    librsvg2-bin icoutils                     # the icon, drawn from packaging/icone/trocaletra.svg
    build-essential                           # which dpkg-buildpackage requires of every build
    dpkg-dev debhelper lintian                # the Debian packages, built the Debian way
    devscripts blhc autopkgtest               # their hardening, build log and installed tests
    git                                       # the release's source tarball, which git archive makes
    rpm rpmlint                               # the RPM, built by rpmbuild and checked
    osslsigncode gnupg openssl unzip          # the release's signatures, and their checks
    man-db zsh fish                           # their manual pages and completions
    time                                      # the benchmark's peak memory
    unicode-data bzip2                        # Unicode's normalization test, for the page's NFC
    gcovr                                     # the coverage build's figures
    emscripten                                # the web page, in WebAssembly
    chromium chromium-driver python3-selenium # the web page's tests, in real browsers: chromium,
    webkit2gtk-driver xvfb                    # WebKit's MiniBrowser, on an X server of its own,
    firefox-esr                               # and firefox, which puppeteer-core (npm) drives
    clang-format clang-tidy cppcheck          # the lint preset: the C++'s layout and code,
    shellcheck eslint pyflakes3                # the scripts, the page and the Python, and what
    node-chalk node-strip-ansi node-text-table # eslint's report needs, which it only recommends
)

# The C library of arm64 and armhf beside the host's: dpkg-shlibdeps finds a cross-built
# program's libraries there, and the packages of those architectures install and run
# (under qemu) with it.
dpkg --add-architecture arm64
dpkg --add-architecture armhf
apt-get update
apt-get install -y --no-install-recommends "${pacotes[@]}"
# At exactly the host's version, which multiarch requires; only if the archive no longer
# has it do all three move to its version.
libc=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")
apt-get install -y --no-install-recommends "libc6:arm64=$libc" "libc6:armhf=$libc" ||
    apt-get install -y --no-install-recommends libc6 libc6:arm64 libc6:armhf

# axe-core, which the page's tests give the browser to check the page's accessibility,
# and puppeteer-core, which drives firefox for them, from the npm registry at the
# versions and hashes that the lock file names. Debian's nodejs
# comes without npm, which is a package of its own; a Node.js from elsewhere brings its own.
command -v npm >/dev/null || apt-get install -y --no-install-recommends npm
npm ci --prefix "$(dirname "$0")/navegador" --no-audit --no-fund
