#!/usr/bin/env bash
# Configures and builds Pavix in ./build: everything, or the targets given
# (scripts/build.sh --target pavix).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIX_WERROR="${PAVIX_WERROR:-OFF}"
cmake --build build -j"$(nproc)" "$@"
