#!/usr/bin/env bash
# Builds the setup program korvex-studio-VERSION-linux-x86_64.run from a build
# folder whose programs are built: installs them into a staging folder, lists
# the Debian packages they need (dpkg-shlibdeps, plus the QML module packages
# of packaging/qml-packages.txt) and joins setup-header.sh.in with a tar.gz of
# the staging folder.
#
#   packaging/make-setup-program.sh BUILD_DIR OUTPUT_DIR [VERSION]
#
# VERSION (default: the project's) only changes the number the setup program
# reports and its file name; the tests use it to serve a "newer" release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: make-setup-program.sh BUILD_DIR OUTPUT_DIR [VERSION]}" && pwd)
output=${2:?usage: make-setup-program.sh BUILD_DIR OUTPUT_DIR [VERSION]}
version=${3:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}
[ -n "$version" ] || { echo "no version in $build/CMakeCache.txt" >&2; exit 1; }
mkdir -p "$output"
output=$(cd "$output" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Staged where dpkg-shlibdeps expects a package's files: inside the
# debian/ folder of a source package, beside its control file.
payload=$work/source/debian/korvex-studio
cmake --install "$build" --prefix "$payload" --strip >/dev/null
printf 'Source: korvex-studio\n\nPackage: korvex-studio\nArchitecture: any\n' >"$work/source/debian/control"
mkdir "$payload/DEBIAN"
shlibs=$(cd "$work/source" && dpkg-shlibdeps -O -e"$payload/bin/Korvex" -e"$payload/bin/KorvexInstallerApp")
rmdir "$payload/DEBIAN"
linked=$(printf '%s\n' "${shlibs#shlibs:Depends=}" | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | sed '/^$/d')
qml=$(sed -e 's/#.*//' "$here/qml-packages.txt" | tr ' ' '\n' | sed '/^$/d')
packages=$(printf '%s\n%s\n' "$linked" "$qml" | sort -u | tr '\n' ' ' | sed 's/ $//')

# Deterministic archive: sorted names, no owner, one date.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -C "$payload" -cf - . | gzip -9n >"$work/payload.tar.gz"

header_lines=$(wc -l <"$here/setup-header.sh.in")
run=$output/korvex-studio-$version-linux-x86_64.run
sed -e "s|@VERSION@|$version|g" -e "s|@PAYLOAD_LINE@|$((header_lines + 1))|" -e "s|@PACKAGES@|$packages|" \
    "$here/setup-header.sh.in" >"$work/header.sh"
cat "$work/header.sh" "$work/payload.tar.gz" >"$run"
chmod 755 "$run"
echo "$run"
