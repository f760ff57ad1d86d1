#!/usr/bin/env bash
# Root ignores file modes, so the real read-only cases of a test binary are
# skipped under root. Run them again as an ordinary user: the binary is
# copied where that user can reach it, and it works in its own /tmp folders.
# Usage: run_unprivileged.sh BINARY [ARGUMENTS...] (a GoogleTest filter, or
# Qt Test functions and data rows).
set -euo pipefail
binary="$1"
shift

if [[ $(id -u) -ne 0 ]]; then
    exec "$binary" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$binary" "$work/test"
chmod 755 "$work" "$work/test"
cd "$work"
# A run that skips would prove nothing: fail unless every case really ran.
output="$(setpriv --reuid=65534 --regid=65534 --clear-groups ./test "$@" 2>&1)" || {
    echo "$output"
    exit 1
}
echo "$output"
if grep -qE "SKIPPED|^SKIP " <<<"$output"; then
    echo "cases were skipped even as an ordinary user"
    exit 1
fi
