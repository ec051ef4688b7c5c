#!/usr/bin/env bash
# Builds the two ways to install Korvex Studio into build/packages/:
#   korvex-studio_VERSION_amd64.deb            the Debian package (apt install ./...)
#   korvex-studio-VERSION-linux-x86_64.run     the setup program (no root, --help)
# and copies the screenshots the AppStream data names into
# build/packages/screenshots/ for the update server. The package must pass
# lintian without errors; its warnings are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEX_BUILD_DIR:-$root/build}
"$root/tools/setup-debian.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KORVEX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target Korvex KorvexInstallerApp korvex_package_changelog --parallel "$(nproc)"

packages=$build/packages
rm -rf "$packages"
mkdir -p "$packages/screenshots"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
"$root/packaging/make-setup-program.sh" "$build" "$packages" >/dev/null
sed -n 's|.*<image>https://[^/]*/screenshots/\(.*\)</image>.*|\1|p' "$root/packaging/studio.korvex.Korvex.metainfo.xml.in" |
    while read -r shot; do cp "$root/docs/screenshots/$shot" "$packages/screenshots/"; done

deb=$(ls "$packages"/korvex-studio_*_amd64.deb)
lintian --fail-on error --tag-display-limit 0 "$deb"
ls -l "$packages"
