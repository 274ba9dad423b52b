#!/bin/sh
# Writes the source release of this checkout, trocaletra-VERSION.tar.gz, into FOLDER:
#   fonte.sh FOLDER
# In a git checkout, its files as git archive gives them (those that .gitignore leaves
# out stay out), with gzip's -n (no name, no time stamp): a clean checkout is archived
# as its commit, dated by it, so that one commit always gives the same bytes. Changes
# not yet committed, new files among them, are included through an index of this
# script's own; the branch, the index and the files are left alone. In an unpacked
# release, where there is no git, that tree as git archive would give it: every file
# dated by the last changelog entry (the date that dpkg-buildpackage clamps the
# packages' files to, and no later than the commit), with git's modes (0664, or 0775
# where the owner may execute) whatever the umask gave it, so that the .deb built from
# it is the release's, byte for byte.
set -eu
pasta=$(realpath "$1")
cd "$(dirname "$0")/.."
versao=$(sed -n 's/^project(trocaletra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
nome=trocaletra-$versao
saida=$pasta/$nome.tar.gz
# Only a checkout of its own: a release unpacked inside some other git tree is no commit.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    indice=$(mktemp)
    trap 'rm -f "$indice"' EXIT
    cp "$(git rev-parse --git-path index)" "$indice"
    arvore=$(GIT_INDEX_FILE=$indice git add -A && GIT_INDEX_FILE=$indice git write-tree)
    [ "$arvore" != "$(git rev-parse 'HEAD^{tree}')" ] || arvore=HEAD
    git archive --format=tar --prefix="$nome/" "$arvore"
else
    data=$(sed -n 's/^ -- .*>  //p;T;q' packaging/debian/changelog)
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$data" --mode=u+rw,g=u,o=u-w \
        --exclude='./build*' --transform="s,^[.],$nome," -cf - .
fi | gzip -9n >"$saida.tmp"
mv "$saida.tmp" "$saida"
echo "$saida"
