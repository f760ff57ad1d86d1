#!/usr/bin/env bash
# Installs what is missing, builds Pavix and runs every test, with the
# preset given (CMakePresets.json): "release" by default, in ./build;
# CI passes "werror" (every warning an error, in ./build-werror).
#
#   scripts/test.sh [PRESET]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-release}"
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset "$preset"
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j"$(nproc)"
