#!/usr/bin/env bash
# Times a whole CI run as a two-core machine busy with other work would run
# it: .ci/run from a clean clone of this clone's HEAD, pinned to two cores
# (taskset), with one more process busy on the same two cores from start to
# end at the normal priority. docs/WINDOWS.md gives what it measured.
#
#   scripts/time-ci.sh [--cached QT_CACHE] [CORES]
#
# CORES is a taskset list of two cores (default 0,1). Without --cached the
# run gets an empty cache for Qt for Windows, as on a fresh machine; with it,
# that cache folder (PAVIX_QT_CACHE). Everything goes to a new folder under
# /tmp, whose name it prints first: the clone, the run's log (ci.log), and the
# load average once a minute (load.log). Exits with the run's status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache=""
if [[ ${1:-} == --cached ]]; then
    cache="$(realpath "$2")"
    shift 2
fi
cores="${1:-0,1}"
out="$(mktemp -d /tmp/pavix-time-ci.XXXXXX)"
echo "$out"
git clone -q "$root" "$out/clone"
[[ -n $cache ]] || cache="$out/qt-cache"

taskset -c "$cores" bash -c 'while :; do :; done' &
busy=$!
(while sleep 60; do echo "$(date -u +%T) $(cut -d' ' -f1-3 /proc/loadavg)"; done) >"$out/load.log" &
watch=$!
trap 'kill "$busy" "$watch" 2>/dev/null || true' EXIT

status=0
(cd "$out/clone" && CI=true PAVIX_QT_CACHE="$cache" taskset -c "$cores" bash .ci/run </dev/null >"$out/ci.log" 2>&1) ||
    status=$?
sed -n '/^==== CI times/,$p' "$out/ci.log"
exit "$status"
