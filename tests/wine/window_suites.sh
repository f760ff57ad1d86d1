#!/usr/bin/env bash
# The window's Qt Test suites for Windows, run under Wine.
# Usage: tests/wine/window_suites.sh QT_FOR_WINDOWS BUILD_WIN64
# Cross-builds pavix.exe and the suites of tests/window against Qt for
# Windows (scripts/build-qt-windows.sh prints its folder), installs pavix.exe
# with everything it needs into a folder as the installer would, puts the
# suites beside it (with Qt Test and the offscreen platform plugin), and runs
# each there under Wine, offscreen, in a French locale (code page 1252).
# GoogleTest for Windows is the one scripts/test-windows.sh builds in
# BUILD_WIN64. The build is the installer's (Release, in BUILD_WIN64/window):
# scripts/test-windows.sh then packs the program from it, so that the
# installer holds the very program the suites tested, built once. Prints Qt
# Test's totals of each suite; exits non-zero when one fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
qt=$(realpath "$1")
out=$(realpath "$2")
build="$out/window"
run="$out/window-run"
logs="$out/logs"
mkdir -p "$logs"

# Left out under Wine, each with its reason.
declare -A left_out=(
    [test_window_bad_inputs]="its rows are symbolic links, FIFOs and POSIX file modes (geteuid, chmod, mkfifo)"
)

# CMake keeps the Qt a folder was first configured with: a folder
# made against another Qt for Windows (built with other flags) starts anew.
if [[ -f $build/CMakeCache.txt ]] &&
    ! grep -qxF "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
libs="$("$root/scripts/build-windows-libs.sh" | tail -n1)"
# The preset "windows", in $out.
PAVIX_QT_WINDOWS="$qt" cmake -S "$root" --preset windows -B "$build" -DGTest_DIR="$out/googletest/lib/cmake/GTest" \
    -DPAVIX_WINDOWS_LIBS="$libs" >/dev/null
suites=()
for target in $(ninja -C "$build" -t targets all | sed -n 's/^\(test_window_[a-z0-9_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u); do
    if [[ -n ${left_out[$target]:-} ]]; then
        echo "-- $target left out: ${left_out[$target]}"
    else
        suites+=("$target")
    fi
done
cmake --build "$build" -j"$(nproc)" --target pavix "${suites[@]}"

# The program's folder as installed, and the suites beside pavix.exe: Qt
# then takes that folder as its prefix (plugins, translations).
rm -rf "$run" "$out/window-stage"
cmake --install "$build" --prefix "$out/window-stage" >/dev/null
mv "$out/window-stage/bin" "$run"
rm -rf "$out/window-stage"
cp "$qt/bin/Qt6Test.dll" "$run/"
cp "$qt/plugins/platforms/qoffscreen.dll" "$run/platforms/"
for suite in "${suites[@]}"; do
    cp "$build/tests/window/$suite.exe" "$run/"
done

wine=(env -u QT_QPA_PLATFORM LC_ALL=fr_FR.UTF-8 WINEDEBUG=-all WINEPREFIX="$out/wine"
    WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d" /usr/lib/wine/wine64)
# The offscreen platform reads the fonts of one folder; the Liberation fonts
# have the metrics of Arial and Times New Roman, which the window asks for.
export QT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\liberation2'

failed=()
for suite in "${suites[@]}"; do
    log="$logs/$suite.txt"
    env=()
    # Qt's French whatever the user's language: an English Wine here.
    [[ $suite == test_window_french ]] && env=(LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8)
    rm -f "$log"
    if (cd "$run" && timeout -k 10 600 env "${env[@]}" "${wine[@]}" "$run/$suite.exe" -platform offscreen -o "$log,txt" \
        >"$logs/$suite.out" 2>&1); then
        :
    else
        failed+=("$suite")
        grep -E -A3 '^FAIL!' "$log" 2>/dev/null | cut -c1-300 || tail -n 20 "$logs/$suite.out"
    fi
    echo "-- $suite: $(grep -h '^Totals:' "$log" 2>/dev/null || echo 'no totals (crashed?)')"
done

if ((${#failed[@]} > 0)); then
    echo "FAILED under Wine: ${failed[*]} (logs in $logs)"
    exit 1
fi
echo "All window suites passed under Wine."
