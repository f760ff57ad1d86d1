#!/usr/bin/env bash
# Configures and builds Pavix in ./build (./build-werror with PAVIX_WERROR=ON,
# scripts/build-folder.sh): everything, or the targets given
# (scripts/build.sh --target pavix). scripts/run.sh and scripts/test.sh
# both come here, with the same build type, so that one never rebuilds what
# the other built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$("$root/scripts/build-folder.sh" build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIX_WERROR="${PAVIX_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)" "$@"
