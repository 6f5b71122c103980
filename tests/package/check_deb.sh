#!/usr/bin/env bash
# Checks a built tovalo .deb: its control fields, dependencies computed from the binary (every one
# a real Debian package, none a development package), exactly the expected files owned by root,
# valid and agreeing with each other as in the installed tree, and no lintian errors (its
# warnings are printed).
# Usage: check_deb.sh PACKAGE.deb FACTS (the build's packaging/facts.sh)
set -euo pipefail
deb=$1
here=$(dirname "$0")
# shellcheck source=/dev/null
source "$2"
source "$here/expected_tree.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tovalo ]] || fail "package name $(field Package)"
[[ $(field Version) == "$VERSION" ]] || fail "version $(field Version), not $VERSION"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture $(field Architecture)"
[[ $(field Section) == x11 ]] || fail "section $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no maintainer"
[[ -n $(field Description) ]] || fail "no description"

depends=$(field Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:any//; s/^ *//; s/ *$//' | sed '/^$/d')
# Every name in Depends is a package this system knows (the build linked against them).
while read -r name; do
    dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which no package here is"
    [[ $name != *-dev ]] || fail "Depends names a development package: $name"
done <<<"$names"
# The libraries the program links, by the packages that hold them on this system.
for library in libQt6Widgets.so.6 libQt6DBus.so.6 libQt6Svg.so.6 libxcb.so.1 libcurl.so.4 \
    libicuuc.so.72 libxkbcommon-x11.so.0 libstdc++.so.6 libc.so.6; do
    owner=$(dpkg -S "*/$library" 2>/dev/null | head -n1 | cut -d: -f1) || true
    if [[ -z $owner ]]; then
        fail "no package holds $library here"
    elif ! grep -Fqx "$owner" <<<"$names"; then
        fail "Depends lacks $owner (for $library)"
    fi
done

listing=$(dpkg-deb -c "$deb")
found=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u <(expected_tree) <(echo "$found"); then
    fail "the package's files differ from the expected ones (- expected, + found)"
fi
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
    fail "files not owned by root: $(awk '$2 != "root/root" {print $6}' <<<"$listing" | head -n3)"
fi

# The unpacked files as the installed tree's check sees them.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/$APP_ID.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/$APP_ID.metainfo.xml" >/dev/null ||
    fail "metainfo"
# shellcheck disable=SC2086  # the sizes are separate arguments
python3 "$here/check_installed_files.py" "$unpacked" "$APP_ID" $ICON_SIZES || fail "unpacked files"

if ! lintian --fail-on error --tag-display-limit 0 "$deb"; then
    fail "lintian reports errors"
fi
[[ $failures -eq 0 ]] || exit 1
echo "package $(basename "$deb") checked"
