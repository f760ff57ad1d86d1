#!/usr/bin/env bash
# Builds the libraries other than Qt that Pavix links on Windows, from
# Debian's own source packages (the very versions of the host's -dev
# packages) with Debian's MinGW-w64, as static libraries, into one cache
# folder outside the clone, named after a hash of everything that makes the
# build (this script without its comments, the source packages' versions,
# the cross compiler's version, the toolchain file, and the folder of Qt for
# Windows, whose name is its own hash). One section per
# library: its name in `libraries` (in build order), its source package's
# version in `version`, the packages it needs in `deps`, and a function
# build_NAME that builds the source unpacked in $work/NAME and installs it
# into $prefix, with its licence as share/licenses/NAME.txt (installed
# beside pavix.exe, in its folder "Licences": the library is linked into
# it). Each leaves a marker, so an interrupted build goes on with the next
# library. Does nothing when the folder is complete.
#
#   scripts/build-windows-libs.sh            builds when needed; prints the folder last
#   scripts/build-windows-libs.sh --prefix   prints the folder only, built or not
#   scripts/build-windows-libs.sh --check    exits 0 when the folder is complete
#   scripts/build-windows-libs.sh --deps     installs the packages the build needs, only
#
# The cross build finds the folder through -DPAVIX_WINDOWS_LIBS=FOLDER
# (scripts/test-windows.sh and scripts/package-windows.sh build it first and
# pass it). Static archives, except libqrencode (LGPL) and QtKeychain (it
# links Qt's DLLs): DLLs, which the program's install
# (cmake/windows-program.cmake) puts beside pavix.exe. The cache lives in
# /var/cache/pavix (or $PAVIX_QT_CACHE, as Qt's).
#
# QtKeychain is built against Qt for Windows: this script needs
# scripts/build-qt-windows.sh's folder complete, and builds it first when it
# is not (20 minutes of processor time, once per machine). A new Qt for
# Windows (another key) makes a new folder of these libraries too.
#
# zlib and libxlsxwriter (the XLSX export), libqrencode (the cards' QR
# codes): well under a minute together.
# libphonenumber (telephone numbers) needs abseil, protobuf and ICU: about
# 10 minutes of processor time for the four on the present machines, ICU's
# two builds (its tools for the build machine, then the library) two thirds
# of it. Its options are the fewest that build: no geocoder (its data would
# be 100 MB), no Boost (std::mutex), the metadata as shipped (no Java), the
# regular expressions by ICU.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-build}"
cache="${PAVIX_QT_CACHE:-/var/cache/pavix}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

# The host's -dev packages fix the versions built; protoc must be the very
# version of the protobuf library its generated code is compiled against.
deps=(cmake make dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    zlib1g-dev libxlsxwriter-dev
    libphonenumber-dev libabsl-dev libprotobuf-dev protobuf-compiler libicu-dev
    libqrencode-dev qtkeychain-qt6-dev)
if [[ $mode == build || $mode == --deps ]]; then
    "$root/scripts/install-deps.sh" "${deps[@]}"
    [[ $mode == build ]] || exit 0
fi

pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
# The version of the source package a binary package was built from (a
# binary rebuild, "+b1", has none of its own).
srcver() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || echo none; }
# Source package and version of each library, from the host's packages.
declare -A version=(
    [zlib]="$(srcver zlib1g-dev)"
    [libxlsxwriter]="$(srcver libxlsxwriter-dev)"
    [abseil]="$(srcver libabsl-dev)"
    [protobuf]="$(srcver libprotobuf-dev)"
    [icu]="$(srcver libicu-dev)"
    [libphonenumber]="$(srcver libphonenumber-dev)"
    [qrencode]="$(srcver libqrencode-dev)"
    [qtkeychain]="$(srcver qtkeychain-qt6-dev)"
)
libraries=(zlib libxlsxwriter qrencode qtkeychain abseil protobuf icu libphonenumber)
qt="$("$root/scripts/build-qt-windows.sh" --prefix)"

key="$(
    {
        for l in "${libraries[@]}"; do echo "$l ${version[$l]}"; done
        echo "protobuf-compiler $(pkgver protobuf-compiler)"
        echo "g++-mingw-w64-x86-64-posix $(pkgver g++-mingw-w64-x86-64-posix)"
        echo "mingw-w64-x86-64-dev $(pkgver mingw-w64-x86-64-dev)"
        # The script without its comments: a comment changed rebuilds nothing.
        grep -v "^ *#" "$0"
        cat "$toolchain"
        echo "$qt"
    } | sha256sum | cut -c1-12
)"
prefix="$cache/windows-libs-$key"
marker="$prefix/pavix-libs-complete"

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
    echo "usage: $0 [--prefix|--check|--deps]" >&2
    exit 2
    ;;
esac

if [[ -f $marker ]]; then
    echo "$prefix"
    exit 0
fi
# QtKeychain's Qt: built (or waited for, while another run builds it) first.
if [[ ! -f $prefix/.built-qtkeychain ]] && ! "$root/scripts/build-qt-windows.sh" --check; then
    echo "== Qt for Windows first (QtKeychain links it)"
    "$root/scripts/build-qt-windows.sh" >/dev/null
fi
start=$SECONDS
if [[ ! -w $cache ]]; then
    "${sudo[@]}" mkdir -p "$cache"
    "${sudo[@]}" chown "$(id -u):$(id -g)" "$cache"
fi
# One build at a time: a second run waits for the first, then finds the
# folder complete.
exec 9>"$cache/.lock-libs-$key"
if ! flock -n 9; then
    echo "The Windows libraries are being built by another run; waiting for it"
    flock 9
fi
if [[ -f $marker ]]; then
    echo "$prefix"
    exit 0
fi
work="$cache/work-windows-libs-$key"
mkdir -p "$work" "$prefix/bin" "$prefix/lib" "$prefix/include"
jobs="$(nproc)"

# add_deb_src: the deb-src entries when apt knows no source package yet.
. "$root/scripts/deb-src.sh"

# The source package $1 at version $2 into $work/$1.
source_package() {
    local name=$1 ver=$2
    [[ -f $work/$name/.pavix-unpacked ]] && return 0
    if [[ -z $(apt-cache showsrc "$name" 2>/dev/null | grep "^Version: $ver\$") ]]; then
        add_deb_src
    fi
    rm -rf "$work/get-$name" "$work/$name"
    mkdir -p "$work/get-$name"
    # A mirror that serves the upstream tarball but not Debian's own part
    # (qrencode 4.1.1-1's debian.tar.xz is missing from some): the upstream
    # source as it is, without Debian's patches.
    if ! (cd "$work/get-$name" && apt-get source -qq "$name=$ver" >/dev/null 2>&1); then
        local orig
        orig="$(ls "$work/get-$name"/"$name"_*.orig.tar.* 2>/dev/null | head -1)"
        [[ -n $orig ]] || return 1
        echo "$name: Debian's part of the source package is not served; building upstream's $orig"
        tar -xf "$orig" -C "$work/get-$name"
    fi
    mv "$work/get-$name"/"$name"-*/ "$work/$name"
    rm -rf "$work/get-$name"
    touch "$work/$name/.pavix-unpacked"
}

cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF)

# The static library only, under the name every system gives it (zlib's
# CMake names it libzlibstatic.a on Windows).
build_zlib() {
    cmake -S "$work/zlib" -B "$work/build-zlib" "${cross_cmake[@]}"
    cmake --build "$work/build-zlib" -j"$jobs" --target zlibstatic
    cp "$work/zlib/zlib.h" "$work/build-zlib/zconf.h" "$prefix/include/"
    cp "$work/build-zlib/libzlibstatic.a" "$prefix/lib/libz.a"
    install -D -m 644 "$work/zlib/LICENSE" "$prefix/share/licenses/zlib.txt"
}

# Its own copies of minizip and MD5 (Debian's build takes the system's
# minizip and OpenSSL's MD5, which this build has not), its temporary files
# through its tmpfileplus in the folder the caller names.
build_libxlsxwriter() {
    cmake -S "$work/libxlsxwriter" -B "$work/build-libxlsxwriter" "${cross_cmake[@]}" -DZLIB_ROOT="$prefix" \
        -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DUSE_OPENSSL_MD5=OFF \
        -DUSE_STANDARD_TMPFILE=OFF
    cmake --build "$work/build-libxlsxwriter" -j"$jobs"
    cmake --install "$work/build-libxlsxwriter"
    # Its own and those of the copies it builds in (minizip, MD5, tmpfileplus).
    install -D -m 644 "$work/libxlsxwriter/License.txt" "$prefix/share/licenses/libxlsxwriter.txt"
}

build_abseil() {
    cmake -S "$work/abseil" -B "$work/build-abseil" "${cross_cmake[@]}" \
        -DCMAKE_CXX_STANDARD=17 -DABSL_PROPAGATE_CXX_STD=ON -DBUILD_TESTING=OFF
    cmake --build "$work/build-abseil" -j"$jobs"
    cmake --install "$work/build-abseil"
    install -D -m 644 "$work/abseil/LICENSE" "$prefix/share/licenses/abseil.txt"
}

# The libraries only: the generated code of libphonenumber is the host
# protoc's.
build_protobuf() {
    cmake -S "$work/protobuf/cmake" -B "$work/build-protobuf" "${cross_cmake[@]}" \
        -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_LIBPROTOC=OFF \
        -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_WITH_ZLIB=OFF
    cmake --build "$work/build-protobuf" -j"$jobs" --target libprotobuf libprotobuf-lite
    cmake --install "$work/build-protobuf"
    install -D -m 644 "$work/protobuf/LICENSE" "$prefix/share/licenses/protobuf.txt"
}

# ICU cross-builds with its own tools built for this machine first; its
# data goes into a static library of its own (sicudt).
build_icu() {
    local flags=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)
    mkdir -p "$work/build-icu-native" "$work/build-icu"
    (cd "$work/build-icu-native" && "$work/icu/source/configure" "${flags[@]}" && make -j"$jobs")
    (cd "$work/build-icu" && "$work/icu/source/configure" --host=$triplet \
        --with-cross-build="$work/build-icu-native" --prefix="$prefix" "${flags[@]}" --disable-tools \
        --enable-static --disable-shared --with-data-packaging=static \
        CC=$triplet-gcc-posix CXX=$triplet-g++-posix && make -j"$jobs" && make install)
    install -D -m 644 "$work/icu/LICENSE" "$prefix/share/licenses/icu.txt"
}

build_libphonenumber() {
    # Its build looks for a GoogleTest it does not build here.
    mkdir -p "$work/no-gtest/gtest"
    touch "$work/no-gtest/gtest/gtest.h"
    # ICU's headers declare its functions as a DLL's unless told that its
    # libraries are static.
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" cmake -S "$work/libphonenumber/cpp" -B "$work/build-libphonenumber" \
        "${cross_cmake[@]}" -Dabsl_DIR="$prefix/lib/cmake/absl" -DCMAKE_CXX_STANDARD=17 \
        -DCMAKE_CXX_FLAGS=-DU_STATIC_IMPLEMENTATION -DCMAKE_C_FLAGS=-DU_STATIC_IMPLEMENTATION \
        -DBUILD_GEOCODER=OFF -DREGENERATE_METADATA=OFF -DUSE_BOOST=OFF -DUSE_STDMUTEX=ON -DUSE_ICU_REGEXP=ON \
        -DGTEST_INCLUDE_DIR="$work/no-gtest" -DGTEST_LIB=none -DPROTOC_BIN=/usr/bin/protoc \
        -DICU_UC_LIB="$prefix/lib/libsicuuc.a" -DICU_I18N_LIB="$prefix/lib/libsicuin.a" \
        -DICU_UC_INCLUDE_DIR="$prefix/include" -DICU_I18N_INCLUDE_DIR="$prefix/include" \
        -DPROTOBUF_LIB="$prefix/lib/libprotobuf.a" -DPROTOBUF_INCLUDE_DIR="$prefix/include"
    cmake --build "$work/build-libphonenumber" -j"$jobs" --target phonenumber
    # Its install rules want the targets not built here: the library and
    # its headers by hand.
    cp "$work/build-libphonenumber/libphonenumber.a" "$prefix/lib/"
    (cd "$work/libphonenumber/cpp/src" && find phonenumbers -name '*.h' -exec cp --parents {} "$prefix/include/" \;)
    install -D -m 644 "$work/libphonenumber/LICENSE" "$prefix/share/licenses/libphonenumber.txt"
}

# The library alone: no command-line tool (which needs libpng), no tests.
# A DLL, libqrencode.dll in bin/ (its import library libqrencode.dll.a in
# lib/), deployed beside pavix.exe: the LGPL lets whoever has the program put
# another build of it there, as with Qt. The compiler's runtime and
# winpthreads (its one lock) go into it, so that it needs only Windows' own
# DLLs, without exporting them (pavix.exe has its own winpthreads); stripped.
build_qrencode() {
    cmake -S "$work/qrencode" -B "$work/build-qrencode" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=ON \
        "-DCMAKE_SHARED_LINKER_FLAGS=-static -s -Wl,--exclude-libs,libpthread.a:libwinpthread.a:libgcc.a:libgcc_eh.a" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
    cmake --build "$work/build-qrencode" -j"$jobs"
    cmake --install "$work/build-qrencode"
    # Its install puts the DLL among the libraries.
    mv "$prefix/lib/libqrencode.dll" "$prefix/bin/"
    install -D -m 644 "$work/qrencode/COPYING" "$prefix/share/licenses/libqrencode.txt"
}

# The password kept in Windows' Credential Store (CredWriteW, CredReadW: its
# default backend there, the one the program uses), built against Qt for
# Windows as a DLL beside Qt's (bin/libqt6keychain.dll, BSD terms), found by
# find_package(Qt6Keychain) in lib/cmake. Without its translations: the
# program says its own French sentences for the keychain's faults.
build_qtkeychain() {
    cmake -S "$work/qtkeychain" -B "$work/build-qtkeychain" \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
        -DBUILD_WITH_QT6=ON -DUSE_CREDENTIAL_STORE=ON -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF
    cmake --build "$work/build-qtkeychain" -j"$jobs"
    cmake --install "$work/build-qtkeychain"
    [[ -f $prefix/bin/libqt6keychain.dll ]]
    install -D -m 644 "$work/qtkeychain/COPYING" "$prefix/share/licenses/qtkeychain.txt"
}

for l in "${libraries[@]}"; do
    [[ -f $prefix/.built-$l ]] && continue
    echo "== $l ${version[$l]} for Windows ($(date -u +%H:%M:%S) UTC)"
    source_package "$l" "${version[$l]}"
    # Their warnings are theirs: the log is shown only when the build fails.
    if ! "build_$l" >"$work/$l.log" 2>&1; then
        tail -40 "$work/$l.log"
        echo "$l: the build failed; its log is $work/$l.log" >&2
        exit 1
    fi
    touch "$prefix/.built-$l"
done
times >"$work/times"
echo "The Windows libraries built in $((SECONDS - start)) s"
sed -n 2p "$work/times" | sed 's/^/processor time: /'
touch "$marker"
echo "$prefix"
