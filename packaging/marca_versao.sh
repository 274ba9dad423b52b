#!/bin/bash
# The release commit's changes, made from one version and one date:
#   marca_versao.sh VERSION [DATE]
# project() in CMakeLists.txt takes VERSION; CHANGELOG's "Unreleased" heading becomes
# "trocaletra VERSION (DATE)"; packaging/debian/changelog gets VERSION-1's entry, at
# midnight UTC of DATE; and the presets' SOURCE_DATE_EPOCH is that midnight. DATE is
# YYYY-MM-DD, today in UTC unless given. Nothing is committed: the releaser reads the
# changes, commits them and tags the commit vVERSION. Refuses, changing nothing, when
# CHANGELOG does not begin with "Unreleased" or VERSION is no number like 1.2.0.
set -euo pipefail
cd "$(dirname "$0")/.."
source packaging/versao.bash
versao=${1:?usage: marca_versao.sh VERSION [DATE]}
data=${2:-$(TZ=UTC date +%F)}
recusa() {
    echo "marca_versao.sh: $1; nothing was changed" >&2
    exit 1
}
[[ $versao =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || recusa "$versao is no version like 1.2.0"
[[ $data =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] && segundos=$(epoca "$data" 2>/dev/null) ||
    recusa "$data is no date like 2027-01-04"
[ "$(head -n 1 CHANGELOG)" = Unreleased ] || recusa "CHANGELOG does not begin with \"Unreleased\""

sed -i "s/^project(trocaletra VERSION [0-9.]*/project(trocaletra VERSION $versao/" CMakeLists.txt
sed -i "1s/.*/trocaletra $versao ($data)/" CHANGELOG
sed -i "s/\"SOURCE_DATE_EPOCH\": \"[0-9]*\"/\"SOURCE_DATE_EPOCH\": \"$segundos\"/" CMakePresets.json
mantenedor=$(dpkg-parsechangelog -l packaging/debian/changelog -S Maintainer)
anterior=$(cat packaging/debian/changelog)
{
    printf 'trocaletra (%s-1) unstable; urgency=medium\n\n' "$versao"
    printf '  * New upstream release; its changes are in CHANGELOG.\n\n'
    printf ' -- %s  %s\n\n' "$mantenedor" "$(LC_ALL=C TZ=UTC date -R -d "@$segundos")"
    printf '%s\n' "$anterior"
} >packaging/debian/changelog
