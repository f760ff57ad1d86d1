#!/usr/bin/env bash
# Builds the benchmarks in Release (the preset "bench", in ./build-bench-rel)
# and runs them all:
# the card store and the window beside their floors, then the start-up and
# memory against an empty Qt window under a private X server. Prints one
# table; docs/BENCHMARKS.md records a run of it.
#
#   scripts/bench.sh [--repetitions=N] [--runs=N] [--instructions] [--sync-runs=N]
#
# --repetitions: of each store and window benchmark (default 5; the table
#   shows the fastest repetition, figure and floor alike).
# --runs: alternate runs of each start-up program (default 15; medians).
# --instructions: also counts the instructions of one iteration of each store
#   figure and floor with callgrind, a measure that other work on the machine
#   does not disturb.
# --sync-runs: runs of the online address book's first sync of 999 cards
#   against Radicale (default 5; medians). The start-up's processor time is
#   compared there with the program as it was before the network code: that
#   commit (the parent of the first one that added src/sync) is built once
#   into ./build-bench-base from a temporary worktree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench-rel"

repetitions=5
runs=15
instructions=0
sync_runs=5
for arg in "$@"; do
    case $arg in
    --sync-runs=*) sync_runs=${arg#*=} ;;
    --repetitions=*) repetitions=${arg#*=} ;;
    --runs=*) runs=${arg#*=} ;;
    --instructions) instructions=1 ;;
    *)
        echo "unknown option $arg" >&2
        exit 2
        ;;
    esac
done

"$root/scripts/install-deps.sh" >&2
(cd "$root" && cmake --preset bench && cmake --build --preset bench -j2) >&2

log=$(mktemp -d "${TMPDIR:-/tmp}/pavix-bench.XXXXXX")
xvfb_pid=
cleanup()
{
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [[ -d $log/base-src ]]; then
        git -C "$root" worktree remove --force "$log/base-src" || true
    fi
    rm -rf "$log"
}
trap cleanup EXIT

echo "== Card store" >&2
"$build/bench/bench_store" --repetitions="$repetitions" | tee "$log/store.txt" >&2

echo "== vCard reader, peak memory of a 100 MB file" >&2
"$build/bench/bench_vcard_memory" | tee "$log/vcardmemory.txt" >&2

echo "== CSV import, peak memory of 1 GB files" >&2
"$build/bench/bench_csv_memory" | tee "$log/csvmemory.txt" >&2

echo "== Window (offscreen)" >&2
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" --repetitions="$repetitions" 2>&1 |
    tee "$log/window.txt" >&2

echo "== Start-up and memory (Xvfb)" >&2
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$log/display" >"$log/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $log/display ]] && break
    sleep 0.1
done
[[ -s $log/display ]] || {
    cat "$log/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
}
DISPLAY=:$(head -n1 "$log/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$log \
    "$build/bench/bench_startup" --runs="$runs" "$build/bench/startup_pavix" \
    "$build/bench/startup_empty" "$build/bench/startup_text" 2>/dev/null | tee "$log/startup.txt" >&2

echo "== Online address book (Radicale), and the start-up without the network code" >&2
# The program before the network code: the parent of the first commit that
# added src/sync, built once (its folder is kept for the next run).
first_sync=$(git -C "$root" log --format=%H --diff-filter=A -- src/sync | tail -n1)
base="$root/build-bench-base"
base_rev=$(git -C "$root" rev-parse "$first_sync^")
if [[ ! -x $base/bench/startup_pavix || $(cat "$base/revision" 2>/dev/null) != "$base_rev" ]]; then
    git -C "$root" worktree add --detach "$log/base-src" "$base_rev" >&2
    cmake -S "$log/base-src" -B "$base" -DCMAKE_BUILD_TYPE=Release -DPAVIX_BUILD_TESTS=OFF >&2
    cmake --build "$base" -j2 --target startup_pavix >&2
    echo "$base_rev" >"$base/revision"
fi
DISPLAY=:$(head -n1 "$log/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$log \
    "$build/bench/bench_sync" --runs="$sync_runs" --startup "$build/bench/startup_pavix" \
    "$base/bench/startup_pavix" 2>/dev/null | tee "$log/sync.txt" >&2

if ((instructions)); then
    echo "== Instructions of one iteration (callgrind)" >&2
    # Each benchmark alone, counted only inside its own body (the harness
    # runs every body through RunMeasured), with 1 and with 11 iterations:
    # a tenth of the difference is one iteration, without the set-up.
    count()
    {
        valgrind --tool=callgrind --callgrind-out-file="$log/cg.out" --collect-atstart=no \
            --toggle-collect='*RunMeasured*' \
            "$build/bench/bench_store" --iterations="$2" --benchmark_filter="^$1(/|\$)" >/dev/null 2>"$log/cg.err"
        sed -n 's/^summary: *//p' "$log/cg.out"
    }
    printf '| Store benchmark | Instructions per iteration |\n|---|---:|\n' >"$log/instructions.txt"
    for id in $("$build/bench/bench_store" --smoke --benchmark_list_tests=true | sed 's|/.*||'); do
        one=$(count "$id" 1)
        eleven=$(count "$id" 11)
        printf '| %s | %s |\n' "$id" $(((eleven - one) / 10)) >>"$log/instructions.txt"
    done
fi

echo
echo "Pavix benchmarks, Release build, $(date -u +%Y-%m-%d), $(nproc) cores: store and window fastest of"
echo "$repetitions repetitions, start-up medians of $runs alternate runs."
echo
printf '| Benchmark | Figure | Floor | Ratio | Target | Met | What was changed |\n|---|---:|---|---:|---|---|---|\n'
grep -h '^| ' "$log/store.txt" "$log/vcardmemory.txt" "$log/csvmemory.txt" "$log/window.txt" "$log/startup.txt" "$log/sync.txt" | grep -v -e '^| Benchmark |' -e '^|---'
if ((instructions)); then
    echo
    cat "$log/instructions.txt"
fi
