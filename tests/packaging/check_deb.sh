#!/usr/bin/env bash
# The Debian package, built by CPack from the build folder: its control data
# lists the linked libraries' packages and the QML module packages, its files
# extract to the installed layout, the menu entries and the AppStream data
# validate, and lintian finds no error.
#   check_deb.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$work/out" >/dev/null)
deb=$(ls "$work"/out/korvex-studio_*_amd64.deb)
[ -f "$deb" ] || fail "no package in $work/out"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6quick6 libavcodec59 libsdl2-2.0-0 \
    $(sed -e 's/#.*//' "$source_dir/packaging/qml-packages.txt"); do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = korvex-studio ] || fail "package name"

# Every QML module the program's and the installer's QML imports, and every
# module those import in turn (not the optional ones), comes from a package
# the .deb depends on: QML modules are loaded by name, which dpkg-shlibdeps
# cannot see.
qml_root=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/qml
declare -A seen=()
check_module() {
    local module=$1
    [ -z "${seen[$module]:-}" ] || return 0
    seen[$module]=1
    local qmldir=$qml_root/${module//.//}/qmldir
    [ -f "$qmldir" ] || fail "QML module $module is not installed here ($qmldir)"
    local package
    package=$(dpkg -S "$qmldir" | cut -d: -f1)
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package, which holds QML module $module"
    local next
    for next in $(sed -n -E 's/^(import|depends) +([A-Za-z0-9.]+).*/\2/p' "$qmldir"); do
        check_module "$next"
    done
}
for module in $(grep -rhoE '^\s*import\s+[A-Za-z][A-Za-z0-9.]*' "$source_dir/ui" "$source_dir/installer" --include=*.qml |
    awk '{print $2}' | sort -u); do
    [ "$module" = Korvex ] || check_module "$module"
done
[ ${#seen[@]} -gt 5 ] || fail "only ${#seen[@]} QML modules found in the sources"

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/Korvex usr/bin/KorvexInstallerApp \
    usr/share/korvex/scripts/Korvex_AutoImport.py \
    usr/share/doc/korvex/GETTING_STARTED_EN.md usr/share/doc/korvex/GETTING_STARTED_SR.md \
    usr/share/doc/korvex-studio/copyright usr/share/doc/korvex-studio/changelog.gz \
    usr/share/applications/studio.korvex.Korvex.desktop usr/share/applications/studio.korvex.KorvexInstaller.desktop \
    usr/share/icons/hicolor/scalable/apps/studio.korvex.Korvex.svg \
    usr/share/metainfo/studio.korvex.Korvex.metainfo.xml; do
    [ -f "$work/root/$file" ] || fail "missing /$file"
done
for size in 16 24 32 48 64 128 256 512; do
    icon=$work/root/usr/share/icons/hicolor/${size}x$size/apps/studio.korvex.Korvex.png
    [ "$(file -b "$icon" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')" = "${size}x$size" ] ||
        fail "$icon is not a ${size}x$size PNG"
done
# Qt and the other libraries come from the system only.
if readelf -d "$work/root/usr/bin/Korvex" | grep -Eq 'RPATH|RUNPATH'; then fail "the program carries a library search path"; fi
cmp -s "$work/root/usr/share/korvex/scripts/Korvex_AutoImport.py" "$source_dir/scripts/Korvex_AutoImport.py" ||
    fail "the Resolve script differs from the source"

desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/studio.korvex.Korvex.metainfo.xml" || fail "appstreamcli validate"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
echo "package checked: $(basename "$deb")"
