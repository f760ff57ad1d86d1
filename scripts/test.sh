#!/usr/bin/env bash
# Installs what is missing, builds Pavix and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "$("$root/scripts/build-folder.sh" build)" --output-on-failure --timeout 600 -j"$(nproc)"
