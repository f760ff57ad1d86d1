#!/usr/bin/env bash
# Builds Pavix for 64-bit Windows and packs it: a French installer made with
# Debian's NSIS, Pavix-<version>-setup.exe, and a portable zip of the same
# folder, Pavix-<version>-win64.zip. Installs what is missing and builds Qt
# for Windows first when it is not in its cache (scripts/build-qt-windows.sh;
# 20 minutes of processor time, once). Everything lives in ./build-win64 (or
# $PAVIX_WIN64_BUILD); the packages go to its dist/ folder. Prints the
# installer's path last.
#
#   scripts/package-windows.sh          a Release build of its own, in package/
#   scripts/package-windows.sh BUILD    the program of that build, already
#                                       configured against Qt for Windows
#                                       (scripts/test-windows.sh passes the
#                                       window's suites' build: one build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${PAVIX_WIN64_BUILD:-$root/build-win64}"

"$root/scripts/install-deps.sh" --windows

qt="$("$root/scripts/build-qt-windows.sh" | tail -n1)"
libs="$("$root/scripts/build-windows-libs.sh" | tail -n1)"
version="$(sed -n 's/^project(Pavix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

echo "== Pavix $version for Windows"
build="${1:-$out/package}"
# The preset "windows-package", in $out. CMake keeps the Qt a folder was
# first configured with: a folder made against another Qt for Windows (built
# with other flags) starts anew.
if [[ -z ${1:-} && -f $build/CMakeCache.txt ]] &&
    ! grep -qxF "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
[[ -n ${1:-} ]] || PAVIX_QT_WINDOWS="$qt" cmake -S "$root" --preset windows-package -B "$build" \
    -DPAVIX_WINDOWS_LIBS="$libs" >/dev/null
cmake --build "$build" -j"$(nproc)" --target pavix
stage="$out/stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
program="$stage/bin"
x86_64-w64-mingw32-strip "$program"/*.exe

dist="$out/dist"
mkdir -p "$dist"
# The portable zip: the same folder, named Pavix.
zip_file="$dist/Pavix-$version-win64.zip"
rm -f "$zip_file"
(cd "$stage" && rm -rf Pavix && cp -r bin Pavix && zip -qr -X "$zip_file" Pavix && rm -rf Pavix)

# What the uninstaller removes: each file installed, then each folder,
# deepest first.
remove="$out/uninstall-list.nsh"
(
    cd "$program"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|RMDir "$INSTDIR\\&"|'
) >"$remove"
size_kb="$(du -sk "$program" | cut -f1)"
setup="$dist/Pavix-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DPROGRAM="$program" -DICON="$root/resources/pavix.ico" \
    -DREMOVE="$remove" -DSIZE_KB="$size_kb" -DOUTFILE="$setup" "$root/dist/windows/pavix.nsi"
ls -l "$zip_file" "$setup" | awk '{print $5, $NF}'
echo "$setup"
