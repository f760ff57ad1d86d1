#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (Core, Gui, Widgets, PrintSupport, Network, Test;
# the windows and offscreen platform plugins, the windowsvista style, the
# Schannel TLS plugin) from Debian's own
# qt6-base source package, with Debian's MinGW-w64 and the host's Qt tools
# (moc, rcc, uic) as the tools of the build, and installs it into a cache
# folder outside the clone, named after the Qt version and a hash of
# everything that makes the build (the source package's version, the cross
# compiler's version, this script without its comments, so the flags and
# the modules below, the patches in scripts/qt-windows/ and the toolchain
# file). Does nothing when that folder is complete.
#
#   scripts/build-qt-windows.sh            builds when needed; prints the folder last
#   scripts/build-qt-windows.sh --prefix   prints the folder only, built or not
#   scripts/build-qt-windows.sh --check    exits 0 when the folder is complete
#   scripts/build-qt-windows.sh --deps     installs the packages the build needs, only
#
# The cache lives in /var/cache/pavix (or $PAVIX_QT_CACHE). A build takes
# about 20 minutes of processor time on the project's present machines (an
# hour on older, slower ones; docs/WINDOWS.md has the figures); an
# interrupted one goes on from where it stopped. The only download is the
# source package, through apt, from the Debian archive the machine already
# uses (a deb-src entry for it is added when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-build}"
cache="${PAVIX_QT_CACHE:-/var/cache/pavix}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
patches=("$root"/scripts/qt-windows/*.patch)

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

. "$root/scripts/deb-src.sh"

deps=(cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    qt6-base-dev qt6-base-dev-tools)
if [[ $mode == build || $mode == --deps ]]; then
    "$root/scripts/install-deps.sh" "${deps[@]}"
    [[ $mode == build ]] || exit 0
fi

# The cross build's moc, rcc and uic are the host's: the source package must
# be the very version of the host's Qt.
pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
qt_version="$(pkgver qt6-base-dev)"
if [[ $qt_version != "$(pkgver qt6-base-dev-tools)" ]]; then
    echo "qt6-base-dev ($qt_version) and qt6-base-dev-tools ($(pkgver qt6-base-dev-tools)) differ" >&2
    exit 1
fi
upstream="${qt_version%%+*}"
upstream="${upstream%%-*}"
multiarch="$(gcc -print-multiarch)"

flags=(
    -DCMAKE_BUILD_TYPE=Release
    # Shared DLLs: whoever has the program can replace Qt's libraries (LGPL).
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    # The tools of the build are the host's Qt (Debian's qt6-base-dev-tools).
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake"
    # Debian's cross-build patch makes the build want the host's
    # androiddeployqt unless the feature is off.
    -DFEATURE_androiddeployqt=OFF
    # Only what Pavix and its tests use: printing and the network (the online
    # address book), but no SQL, D-Bus, concurrent, XML, OpenGL or Vulkan.
    -DFEATURE_network=ON -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=ON
    # HTTPS through Windows' own TLS (Schannel, the plugin tls/qschannelbackend.dll)
    # and Windows' certificate store: no OpenSSL to build, ship and keep up to
    # date. The host's OpenSSL headers must not be taken for Windows ones.
    -DFEATURE_ssl=ON -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no
    # Network parts the address book does not use: DTLS and OCSP (OpenSSL
    # only), Brotli, GSSAPI, libproxy, the network-information plugin.
    -DFEATURE_dtls=OFF -DFEATURE_ocsp=OFF -DFEATURE_brotli=OFF -DFEATURE_gssapi=OFF
    -DFEATURE_libproxy=OFF -DFEATURE_networklistmanager=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    # Dynamic OpenGL stays on by itself with OpenGL off, and the windows
    # platform plugin then uses OpenGL code that is not built.
    -DFEATURE_dynamicgl=OFF
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON
    # Widgets, dialogs and formats that Pavix does not use (the print preview
    # goes with the graphics view it is drawn on). The print dialog needs the
    # date editor, which needs the calendar: a feature that Pavix needs and
    # that goes off with another stops Pavix's build (QT_REQUIRE_CONFIG).
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF
    -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_splashscreen=OFF -DFEATURE_lcdnumber=OFF
    -DFEATURE_undoview=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_errormessage=OFF
    -DFEATURE_gif=OFF -DFEATURE_textodfwriter=OFF
    # The windows platform plugin links Qt Gui's DirectWrite font database,
    # which Qt 6.4 builds only with Direct2D on; Direct2D 1.1 off leaves out
    # the direct2d platform plugin, which nothing uses.
    -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
    # Libraries of the host that must not be taken for Windows ones, and
    # formats Pavix has no use for.
    -DFEATURE_pkg_config=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF
    # Qt's own copies of the libraries it needs, built into its DLLs: MinGW
    # has no others except zlib.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
    # FreeType: the offscreen platform plugin needs it, and so does the
    # windows one's fontengine=freetype, which the tests under Wine use.
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON
)

key="$(
    {
        echo "qt6-base $qt_version"
        echo "g++-mingw-w64-x86-64-posix $(pkgver g++-mingw-w64-x86-64-posix)"
        echo "mingw-w64-x86-64-dev $(pkgver mingw-w64-x86-64-dev)"
        # The script without its comments (the flags, the modules, the way
        # it builds): a comment changed rebuilds nothing.
        grep -v "^ *#" "$0"
        cat "${patches[@]}" "$toolchain"
    } | sha256sum | cut -c1-12
)"
prefix="$cache/qt-$upstream-mingw64-$key"
marker="$prefix/pavix-qt-complete"

case "$mode" in
--prefix)
    echo "$prefix"
    exit 0
    ;;
--check)
    [[ -f $marker ]]
    exit
    ;;
build) ;;
*)
    echo "usage: $0 [--prefix|--check]" >&2
    exit 2
    ;;
esac

if [[ -f $marker ]]; then
    echo "Qt for Windows is built: $prefix"
    echo "$prefix"
    exit 0
fi
start=$SECONDS
if [[ ! -w $cache ]]; then
    "${sudo[@]}" mkdir -p "$cache"
    "${sudo[@]}" chown "$(id -u):$(id -g)" "$cache"
fi
# One build at a time: a second run (CI while a build goes on) waits for the
# first, then finds the folder complete.
exec 9>"$cache/.lock-$key"
if ! flock -n 9; then
    echo "Qt for Windows is being built by another run; waiting for it"
    flock 9
fi
if [[ -f $marker ]]; then
    echo "$prefix"
    exit 0
fi
work="$cache/work-qt-$upstream-mingw64-$key"
mkdir -p "$work"

# The source package, from the Debian archive the machine uses.
src="$work/src"
if [[ ! -f $src/.pavix-patched ]]; then
    if [[ -z $(apt-cache showsrc qt6-base 2>/dev/null | grep "^Version: $qt_version\$") ]]; then
        add_deb_src || true
    fi
    rm -rf "$work/get" "$src"
    mkdir -p "$work/get"
    (cd "$work/get" && apt-get source -qq "qt6-base=$qt_version")
    mv "$work/get"/qt6-base-*/ "$src"
    rm -rf "$work/get"
    for p in "${patches[@]}"; do
        patch -d "$src" -p1 --forward --quiet <"$p"
    done
    touch "$src/.pavix-patched"
fi

launcher=()
if [[ -n ${CMAKE_CXX_COMPILER_LAUNCHER:-} ]]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"
        -DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
echo "== Configuring Qt $qt_version for Windows ($prefix)"
cmake -G Ninja -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}" "${launcher[@]}"
echo "== Building ($(date -u +%H:%M:%S) UTC)"
cmake --build "$work/build" -j"$(nproc)"
echo "== Installing ($(date -u +%H:%M:%S) UTC)"
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
# The processor time of the build (user, system), for the figures: times
# in this shell, not in a pipe's subshell, which has none.
times >"$work/times"
{
    echo "qt6-base $qt_version, built $(date -u +%FT%TZ) in $((SECONDS - start)) s"
    tail -n1 "$work/times" | sed 's/^/processor time: /'
    printf '%s\n' "${flags[@]}"
} >"$marker"
head -n2 "$marker"
rm -rf "$work"
echo "Qt for Windows built in $((SECONDS - start)) s: $prefix"
echo "$prefix"
