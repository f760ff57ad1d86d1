#!/usr/bin/env bash
# Installs what is missing, builds Pavix and starts it. The card file
# "Pavix.dat" is read from and written to the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Only the program: the tests, benchmarks and fuzz targets are for
# scripts/test.sh.
"$root/scripts/build.sh" --target pavix
exec "$("$root/scripts/build-folder.sh" build)/pavix"
