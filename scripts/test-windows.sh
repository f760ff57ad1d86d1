#!/usr/bin/env bash
# Cross-compiles the card store and its GoogleTest suite for 64-bit Windows
# with MinGW-w64, with the program's resources (icon, version information,
# manifest), and runs every test binary under Wine, in a French locale
# (ANSI code page 1252), printing GoogleTest's summary of each. Then the
# window: the window's Qt Test suites under Wine (tests/wine/window_suites.sh),
# the online address book's keyring and network against the Credential Store
# and a Radicale on 127.0.0.1 (tests/wine/online_book.sh), and the installer
# tried end to end on Xvfb (tests/wine/installer.sh). Both
# need Qt for Windows first (built once into its cache,
# scripts/build-qt-windows.sh): the window links it, and so does QtKeychain
# among the libraries of scripts/build-windows-libs.sh, which the store's
# build finds. Installs what is missing first. Everything lives in
# ./build-win64 (or $PAVIX_WIN64_BUILD):
# GoogleTest built with the same cross compiler, the build, and the Wine
# prefix, which is made once and reused (its first start takes a while).
# Exits non-zero when anything fails.
#
#   scripts/test-windows.sh            the store, then the window
#   scripts/test-windows.sh --store    the store only (no Qt in it, but its
#                                      libraries' folder wants Qt for Windows)
#   scripts/test-windows.sh --window   the window only (.ci/run runs both last,
#                                      once Qt for Windows is built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${PAVIX_WIN64_BUILD:-$root/build-win64}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
case "${1:-both}" in
both) store=1 window=1 ;;
--store) store=1 window=0 ;;
--window) store=0 window=1 ;;
*)
    echo "usage: $0 [--store|--window]" >&2
    exit 2
    ;;
esac

"$root/scripts/install-deps.sh" --windows

# Debian's wine64 package has its programs here; /usr/bin/wine comes with the
# optional wine package. Wine takes its locale from LC_ALL even where that
# Linux locale is not generated: fr-FR, ANSI code page 1252.
wine=(env LC_ALL=fr_FR.UTF-8 WINEDEBUG=-all /usr/lib/wine/wine64)
wineserver=/usr/lib/wine/wineserver64
jobs="$(nproc)"

echo "== GoogleTest for Windows"
cmake -S /usr/src/googletest -B "$out/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$out/googletest" \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} >/dev/null
cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
cmake --install "$out/googletest-build" >/dev/null

# Makes the prefix $1 unless it is there already.
make_prefix() {
    if [[ ! -f "$1/system.reg" ]]; then
        echo "== Making the Wine prefix $1"
        WINEPREFIX="$1" "${wine[@]}" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX="$1" "$wineserver" -w
        [[ -f "$1/system.reg" ]] || { echo "wineboot made no prefix in $1"; return 1; }
    fi
}

# Prints GoogleTest's summary of a run (from its count of the tests run to
# the end), after each failure's first lines, byte dumps cut short.
summary() {
    if grep -q '^\[  FAILED  \]' "$1"; then
        { grep -A4 'Failure.\?$' "$1" || true; } | cut -c1-300
    fi
    sed -n '/^\[==========\] .* ran/,$p' "$1" | cut -c1-300
}

logs="$out/logs"
mkdir -p "$logs"
failed=()

# Qt for Windows first, built once into its cache when it is missing: 20
# minutes of processor time, once per machine (docs/WINDOWS.md has the
# figures). PAVIX_BUILD_QT_WINDOWS=0 leaves everything under Wine out instead.
echo "== Qt for Windows"
if [[ ${PAVIX_BUILD_QT_WINDOWS:-1} == 0 ]] && ! "$root/scripts/build-qt-windows.sh" --check; then
    echo "SKIPPED: the store and the window under Wine: Qt for Windows is not built on this machine"
    echo "and PAVIX_BUILD_QT_WINDOWS=0 (the libraries for Windows link it). ./scripts/build-qt-windows.sh builds it once."
    exit 0
fi
if ! "$root/scripts/build-qt-windows.sh" >"$logs/qt-windows.log" 2>&1; then
    tail -n 40 "$logs/qt-windows.log"
    echo "FAILED under Wine: Qt for Windows (log in $logs/qt-windows.log)"
    exit 1
fi
qt="$(tail -n1 "$logs/qt-windows.log")"
echo "$qt"

# The libraries other than Qt (libxlsxwriter, zlib, libphonenumber, ...),
# static but for the DLLs of libqrencode and QtKeychain, built once into
# their cache folder: the store's build finds them there.
echo "== The libraries for Windows"
libs="$("$root/scripts/build-windows-libs.sh" | tail -n1)"
echo "$libs"

prefix="$out/wine"
make_prefix "$prefix"
export WINEPREFIX="$prefix"

if ((store)); then
    echo "== The card store and its tests for Windows"
    # The preset "windows-store", in $out; libqrencode is a DLL (LGPL), found
    # in the libraries' bin/ by WINEPATH.
    cmake -S "$root" --preset windows-store -B "$out/pavix" -DGTest_DIR="$out/googletest/lib/cmake/GTest" \
        -DPAVIX_WINDOWS_LIBS="$libs" >/dev/null
    cmake --build "$out/pavix" -j"$jobs"
    wine=(env WINEPATH="Z:${libs//\//\\}\\bin" "${wine[@]}")

    for test in "$out"/pavix/tests/store/test_store_*.exe "$out"/pavix/tests/wine/test_*.exe; do
        name="$(basename "$test" .exe)"
        echo "== $name under Wine"
        if "${wine[@]}" "$test" >"$logs/$name.log" 2>&1; then :; else failed+=("$name"); fi
        summary "$logs/$name.log"
    done

    echo "== fuzz_replay under Wine (the seed corpus and the large seeds)"
    for args in "$root/fuzz/corpus" --large; do
        if "${wine[@]}" "$out/pavix/fuzz/fuzz_replay.exe" "$args" >"$logs/fuzz_replay.log" 2>&1; then
            grep -c bytes "$logs/fuzz_replay.log" | sed "s|^|inputs replayed ($args): |"
        else
            failed+=("fuzz_replay $args")
            tail -20 "$logs/fuzz_replay.log"
        fi
    done

    # The workbook the Windows store writes (its libxlsxwriter and zlib, its
    # scratch folder), read by the real readers on this side.
    echo "== Pavix.xlsx of the Windows store, read by openpyxl and LibreOffice"
    sample="$(mktemp -d)"
    if "${wine[@]}" "$out/pavix/tests/wine/vcard_tool.exe" spreadsheet "Z:$sample" >"$logs/xlsx_reads.log" 2>&1 &&
        /usr/bin/python3 "$root/tests/readers/xlsx_reads.py" --made "$sample" >>"$logs/xlsx_reads.log" 2>&1; then
        tail -n1 "$logs/xlsx_reads.log"
    else
        failed+=("Pavix.xlsx of the Windows store")
        tail -20 "$logs/xlsx_reads.log"
    fi
    rm -rf "$sample"

    # Wine started by root is root on the Unix side and writes read-only files
    # anyway, so those cases skip above; run them again as user nobody, in a
    # prefix of its own, where every one must run.
    if [[ $(id -u) -eq 0 ]]; then
        echo "== The read-only cases under Wine as user nobody"
        work="$(mktemp -d)"
        nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" WINEPREFIX="$work/wine")
        cleanup() {
            "${nobody[@]}" "$wineserver" -k 2>/dev/null || true
            rm -rf "$work"
        }
        trap cleanup EXIT
        chmod 755 "$work"
        chown 65534:65534 "$work"
        cp "$out"/pavix/tests/store/test_store_{datafile,export,xlsx}.exe "$libs/bin/libqrencode.dll" "$work/"
        "${nobody[@]}" "${wine[@]}" wineboot -i >/dev/null 2>&1 || true
        for name in test_store_datafile test_store_export test_store_xlsx; do
            log="$logs/$name.nobody.log"
            if "${nobody[@]}" "${wine[@]}" "$work/$name.exe" "--gtest_filter=*ForReal*" >"$log" 2>&1 &&
                ! grep -q '^\[  SKIPPED \]' "$log"; then
                :
            else
                failed+=("$name as nobody")
            fi
            echo "-- $name, *ForReal*"
            summary "$log"
        done
    fi
    "$wineserver" -w
fi

if ((window)); then
    # The window: the window's Qt Test suites and pavix.exe cross-built
    # against Qt for Windows, the suites run under Wine, the online address
    # book's Windows parts against real ones, then the installer made and
    # tried in a fresh prefix on Xvfb.
    if [[ -n $qt ]]; then
        echo "== The window's suites under Wine"
        if ! "$root/tests/wine/window_suites.sh" "$qt" "$out"; then
            failed+=("window suites")
        fi

        echo "== The online address book under Wine (Radicale on 127.0.0.1, the Credential Store)"
        if timeout -k 10 300 bash "$root/tests/wine/online_book.sh" "$out" >"$logs/online_book.log" 2>&1; then
            tail -n 3 "$logs/online_book.log"
        else
            failed+=("online address book")
            tail -n 30 "$logs/online_book.log"
        fi

        echo "== The installer under Wine"
        # Packed from the suites' own build: the program they tested, built once.
        setup="$("$root/scripts/package-windows.sh" "$out/window" | tail -n1)"
        if timeout -k 10 900 bash "$root/tests/wine/installer.sh" "$setup" >"$logs/installer.log" 2>&1; then
            tail -n 3 "$logs/installer.log"
        else
            failed+=("installer")
            tail -n 40 "$logs/installer.log"
        fi
        echo "== The window under Wine beside the Linux one"
        # The folder the package stages: the suites' folder has the suites in it too.
        if timeout -k 10 600 bash "$root/tests/wine/screenshot.sh" "$out/stage/bin" "$out/screenshot-windows.png" \
            >"$logs/screenshot.log" 2>&1; then
            tail -n 2 "$logs/screenshot.log"
        else
            failed+=("screenshot")
            tail -n 20 "$logs/screenshot.log"
        fi
    fi
fi

if ((${#failed[@]} > 0)); then
    echo "FAILED under Wine: ${failed[*]} (logs in $logs)"
    exit 1
fi
echo "All Windows tests passed under Wine."
