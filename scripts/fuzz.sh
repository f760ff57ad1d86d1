#!/usr/bin/env bash
# Builds the card store's fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the preset "fuzz", in ./build-fuzz), and runs
# each from its seeds for a bounded time: the store's for
# PAVIX_FUZZ_SECONDS (120 by default),
# the vCard reader's for PAVIX_FUZZ_VCARD_SECONDS (60 by default), the CSV
# reader's for PAVIX_FUZZ_CSV_SECONDS (45 by default), the online address
# book's files and vCard merge for PAVIX_FUZZ_BOOK_SECONDS (30 by default). Fails on the first
# crash, leak or failed check, and leaves the input that caused it in
# build-fuzz/run/ (build-fuzz/fuzz/fuzz_store, or build/fuzz/fuzz_replay of
# the ordinary build, replays it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
seconds="${PAVIX_FUZZ_SECONDS:-120}"
vcard_seconds="${PAVIX_FUZZ_VCARD_SECONDS:-60}"
csv_seconds="${PAVIX_FUZZ_CSV_SECONDS:-45}"
book_seconds="${PAVIX_FUZZ_BOOK_SECONDS:-30}"
build="$root/build-fuzz"
(cd "$root" && cmake --preset fuzz && cmake --build --preset fuzz -j"$(nproc)")

run="$build/run"
rm -rf "$run"
mkdir -p "$run/corpus" "$run/seeds"
"$build/fuzz/fuzz_make_seeds" "$run/seeds" --large

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# fuzz_target WHAT TARGET SECONDS MAX_LEN PREFIX CORPUS...: runs one target,
# its new inputs to the first corpus, its log and any failing input under
# $run/ with PREFIX; on a crash, leak or failed check says WHAT failed and
# stops the script with the target's status.
fuzz_target() {
    local what="$1" target="$2" time="$3" max_len="$4" prefix="$5"
    shift 5
    local log="$run/${prefix}fuzz.log" status=0
    "$build/fuzz/$target" -max_total_time="$time" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$run/$prefix" "$@" >"$log" 2>&1 || status=$?
    # The progress lines are many; keep the start, the pulses and the end.
    grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE)|^"|^######|NEW_FUNC' "$log" | tail -n 40
    if ((status != 0)); then
        echo "$what failed (exit $status); the input is in $run/"
        ls "$run" | grep -E "^${prefix}(crash|leak|timeout|oom)-" || true
        exit "$status"
    fi
}

# New inputs go to run/corpus; the kept seeds and the large ones are read.
# Inputs may reach a whole data file and a script after it.
fuzz_target "fuzzing" fuzz_store "$seconds" 446653 "" "$run/corpus" "$root/fuzz/corpus" "$run/seeds"

# The vCard reader: any bytes as a file, fed in pieces; inputs up to 1 MiB,
# so that lines past the reader's 64 KiB limit are tried.
mkdir -p "$run/vcard-corpus"
fuzz_target "fuzzing the vCard reader" fuzz_vcard "$vcard_seconds" 1048576 vcard- \
    "$run/vcard-corpus" "$root/fuzz/corpus-vcard"

# The CSV reader: any bytes as a file, fed in pieces; inputs up to 256 KiB,
# so that cells past the reader's 16 KiB bound and the separator's 64 KiB
# sample are tried.
mkdir -p "$run/csv-corpus"
fuzz_target "fuzzing the CSV reader" fuzz_csv "$csv_seconds" 262144 csv- "$run/csv-corpus" "$root/fuzz/corpus-csv"

# The online address book: "Pavix.carnet", its journal and a server's vCard
# with a card merged in; inputs up to 256 KiB (a photo's lines and more).
mkdir -p "$run/book-corpus"
fuzz_target "fuzzing the address book's files and merge" fuzz_book "$book_seconds" 262144 book- \
    "$run/book-corpus" "$root/fuzz/corpus-book"
