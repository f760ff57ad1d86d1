#!/usr/bin/env bash
# Installs what is missing, builds Pavix and starts it. The card file
# "Pavix.dat" is read from and written to the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --run
# Only the program, of the preset "release" that scripts/test.sh builds too
# (one never rebuilds what the other built): the tests, benchmarks and fuzz
# targets are for scripts/test.sh.
(cd "$root" && cmake --preset release && cmake --build --preset release -j"$(nproc)" --target pavix)
exec "$root/build/pavix"
