#!/usr/bin/env bash
# Builds Pavix and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (the preset "sanitizers", in ./build-asan) and runs the whole test suite
# there once more. The first error stops the test that meets it; leaks count
# as errors, except those of Qt's own libraries listed in
# tests/sanitizers/lsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset sanitizers
cmake --build --preset sanitizers -j"$(nproc)"

# Some tests run as an ordinary user, who must be able to read the
# suppressions wherever this clone lives.
supp="$(mktemp -d)"
trap 'rm -rf "$supp"' EXIT
cp "$root/tests/sanitizers/lsan.supp" "$supp/"
chmod 755 "$supp"
chmod 644 "$supp/lsan.supp"

# The test preset sets the sanitizers' other options.
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
ctest --preset sanitizers -j"$(nproc)"
