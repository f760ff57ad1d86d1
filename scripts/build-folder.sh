#!/usr/bin/env bash
# Prints the build folder of this clone for a kind of build and the present
# warnings switch: ./NAME, or ./NAME-werror when PAVIX_WERROR is on (as CI
# builds). -Werror is on every compile command, so one folder for both would
# compile everything again at each change of the switch; two folders each
# stay up to date.
#
#   scripts/build-folder.sh NAME
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
werror=${PAVIX_WERROR:-OFF}
case ${werror^^} in
ON | 1 | TRUE | YES | Y) echo "$root/$1-werror" ;;
*) echo "$root/$1" ;;
esac
