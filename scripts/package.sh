#!/usr/bin/env bash
# Builds the Debian package of Pavix: installs what is missing, builds the
# program in Release (the preset "package", in ./build-package) with
# Debian's hardening flags, and makes the package with CPack. The last line printed is the path of the
# .deb, for "sudo apt install ./pavix_<version>_<architecture>.deb".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# What the build needs, and the packaging's own (scripts/packages/package).
"$root/scripts/install-deps.sh" --run --package
build="$root/build-package"
cd "$root"
# The flags only dpkg-buildflags knows, on top of the preset.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build --preset package -j"$(nproc)"
rm -f "$build"/pavix_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/pavix_*.deb)
echo "$deb"
