#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR as a distribution would (prefix /usr) and checks the
# tree: exactly the expected files, valid desktop entry and metainfo, and files that agree.
# Usage: check_install_tree.sh BUILD_DIR APP_ID "ICON SIZES"
set -euo pipefail
build=$1 APP_ID=$2 ICON_SIZES=$3
here=$(dirname "$0")
source "$here/expected_tree.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }

(cd "$scratch/root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/found"
expected_tree >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/found"; then
    echo "FAIL: the installed tree differs from the expected one (- expected, + found)"
    exit 1
fi

desktop-file-validate "$scratch/root/usr/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net --explain "$scratch/root/usr/share/metainfo/$APP_ID.metainfo.xml"
# shellcheck disable=SC2086  # the sizes are separate arguments
python3 "$here/check_installed_files.py" "$scratch/root" "$APP_ID" $ICON_SIZES
echo "installed tree complete and valid"
