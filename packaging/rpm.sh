#!/bin/bash
# Builds the RPM from the release's source tarball:
#   rpm.sh TARBALL FOLDER
# gives FOLDER/trocaletra-VERSION-1.ARCH.rpm, made by rpmbuild from the recipe
# packaging/rpm/trocaletra.rpm.in with the version filled in and CHANGELOG's releases as
# its %changelog. Dated by the newest of them (SOURCE_DATE_EPOCH, the build time and the
# files' times clamped to it) on a fixed build host, so that two builds of one commit give
# the same bytes. Needs rpm (rpmbuild), cmake, make and g++.
set -euo pipefail
cd "$(dirname "$0")/.." || exit
fonte=$(realpath "$1")
pasta=$(realpath -m "$2")
source packaging/versao.bash
versao=$(versao_do_projeto)
SOURCE_DATE_EPOCH=$(epoca_do_lancamento)
export SOURCE_DATE_EPOCH

# Each release of CHANGELOG as an entry of rpm's form; what is above the first (Unreleased)
# is in no release. A % in the text would start a macro.
changelog_rpm() {
    local linha versao_da data_da dentro=0
    local quem
    quem=$(dpkg-parsechangelog -l packaging/debian/changelog -S Maintainer)
    while IFS= read -r linha; do
        if [[ $linha =~ ^trocaletra\ ([0-9.]+)\ \(([0-9-]+)\)$ ]]; then
            versao_da=${BASH_REMATCH[1]}
            data_da=${BASH_REMATCH[2]}
            [ "$dentro" = 0 ] || echo
            echo "* $(LC_ALL=C date -u -d "$data_da" '+%a %b %d %Y') $quem - $versao_da-1"
            dentro=1
        elif [ "$dentro" = 1 ] && [ -n "$linha" ]; then
            linha=${linha//%/%%}
            case $linha in
            "  * "*) echo "- ${linha#  \* }" ;;
            *) echo "  ${linha#    }" ;;
            esac
        fi
    done <CHANGELOG
}

# Where the distribution gives no flags of its own (Fedora's %cmake does), the recipe
# builds with rpm's %optflags and %build_ldflags: here those of the .deb, dpkg-buildflags'
# hardened set, without this checkout's folder, which rpm keeps in the package's header.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
optflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
build_ldflags=$(dpkg-buildflags --get LDFLAGS)

topo=$(mktemp -d)
trap 'rm -rf "$topo"' EXIT
mkdir -p "$topo/SOURCES" "$pasta"
cp "$fonte" "$topo/SOURCES/"
{
    sed "s/@VERSAO@/$versao/" packaging/rpm/trocaletra.rpm.in
    changelog_rpm
} >"$topo/trocaletra.rpm"
# --nodeps: the build's tools come from the machine's own packages, which rpm does not
# know. brp-compress, which compresses the manual pages, is a bash script that Debian's
# rpm runs with sh.
rpmbuild -bb --quiet --nodeps \
    --define "_topdir $topo" \
    --define "_buildhost trocaletra" \
    --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" \
    --define "_build_id_links none" \
    --define "__brp_compress /bin/bash %{_rpmconfigdir}/brp-compress" \
    --define "optflags $optflags" \
    --define "build_ldflags $build_ldflags" \
    "$topo/trocaletra.rpm"
mv "$topo"/RPMS/*/trocaletra-"$versao"-1.*.rpm "$pasta/"
ls "$pasta"/trocaletra-"$versao"-1.*.rpm
