# Sourced by .ci/run: the machinery under its list of steps.
#
#   step LABEL COMMAND...      runs one step, prints its time as it ends
#   qt_windows_in_background   starts building Qt for Windows and the libraries
#                              for Windows when they are not in their caches (below)
#   wait_for_qt_windows        the step that waits for those builds, if any
#
# At the end (the EXIT trap) it prints a table of the steps' times, with the
# processor time each took (user and system, of the processes it waited for:
# daemons that leave it, such as Wine's server, are not counted): the wall
# times depend on the machine and what else runs on it, the processor times
# much less.
#
# On a machine without Qt for Windows or the libraries for Windows in their
# caches, their build (Qt: 20 minutes of processor time on the present
# machines, an hour on older ones; then the libraries, QtKeychain among them
# linking Qt: 10 minutes more) starts first, in the background, beside the
# steps that do not need it: it takes
# the processor time they leave idle (the end-to-end tests wait on X and the
# accessibility bus, Wine starts, the fuzz target runs on one core), and on a
# machine busy with other work it gets its share from the start instead of
# after them. The end-to-end tests' waits stretch with the load. The Windows
# steps wait for it. Its log is build-win64/logs/qt-windows-background.log,
# shown when it fails.

ci_start=$SECONDS
ci_times=()
# "12 min 05 s"
duration() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# The processor time of this shell's ended children so far, in whole
# seconds, into $cpu. `times` reports the processes of the shell it runs in,
# so it runs here and not in a command substitution's subshell.
cpu_file="$(mktemp)"
cpu_total() {
    times >"$cpu_file"
    cpu="$(sed -n 2p "$cpu_file" | seconds)"
}
# Adds up "1m2.5s 0m3.25s" (user, system) into whole seconds.
seconds() {
    awk '{ for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } } END { printf "%d", t }'
}
row() { printf '  %-52s %-13s %s\n' "$@"; }

qt_pid=""
qt_started=0
# While the background build is counted in no step yet.
qt_uncounted=0
qt_log="${PAVIX_WIN64_BUILD:-$PWD/build-win64}/logs/qt-windows-background.log"
# The processor time the background builds (Qt, then the libraries) reported
# in their log.
qt_cpu() { sed -n 's/^processor time: //p' "$qt_log" 2>/dev/null | seconds; }
qt_running() { [[ -n $qt_pid ]] && kill -0 "$qt_pid" 2>/dev/null; }

echo "==== CI on $(nproc) processors ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)), load average $(cut -d' ' -f1-3 /proc/loadavg)"

ci_finish() {
    local status=$?
    if qt_running; then
        echo "== Stopping the background build of Qt for Windows"
        kill -TERM -- "-$qt_pid" 2>/dev/null || true
        wait "$qt_pid" 2>/dev/null || true
    fi
    echo
    echo "==== CI times ($( ((status == 0)) && echo passed || echo "FAILED, exit $status"))"
    row "step" "time" "processor"
    local t name wall used
    for t in "${ci_times[@]}"; do
        IFS=$'\t' read -r name wall used <<<"$t"
        row "$name" "$(duration "$wall")" "$(duration "$used")"
    done
    local qt_seconds="" qt_used=""
    if ((qt_started)); then
        qt_seconds="$(sed -n 's/^\(Qt for Windows\|The Windows libraries\) built in \([0-9]*\) s.*/\2/p' "$qt_log" 2>/dev/null |
            awk '{ t += $1 } END { if (NR) print t }' || true)"
        qt_used="$(qt_cpu)"
    fi
    if [[ -n $qt_seconds ]]; then
        row "Qt for Windows and its libraries, in the background" "$(duration "$qt_seconds")" "$(duration "${qt_used:-0}")"
    fi
    cpu_total
    row "total" "$(duration $((SECONDS - ci_start)))" "$(duration "$cpu")"
    echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -f "$cpu_file"
    exit "$status"
}
trap ci_finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Collects the background build of Qt once it has ended: fails, with the end
# of its log, when it failed.
qt_collect() {
    local status=0
    wait "$qt_pid" || status=$?
    qt_pid=""
    if ((status != 0)); then
        echo "==== The build of Qt for Windows failed (exit $status); the end of its log, $qt_log:"
        tail -n 60 "$qt_log"
        return "$status"
    fi
}
# Fails the run when the background build has ended in failure; returns at
# once while it goes on.
qt_check() {
    [[ -n $qt_pid ]] || return 0
    qt_running && return 0
    qt_collect
}

step() {
    local name="$1" t0=$SECONDS status=0 cpu0
    shift
    echo
    echo "==== CI step: $name ($(date -u +%H:%M:%S) UTC, $(duration $((SECONDS - ci_start))) into the run)"
    cpu_total
    cpu0=$cpu
    "$@" || status=$?
    cpu_total
    local used=$((cpu - cpu0))
    # The background build of Qt counts among the children once it has
    # ended: its processor time is its own line of the table, not this step's.
    if ((qt_uncounted)) && ! qt_running; then
        qt_uncounted=0
        used=$((used - $(qt_cpu)))
        ((used >= 0)) || used=0
    fi
    ci_times+=("$name"$'\t'$((SECONDS - t0))$'\t'"$used")
    if ((status == 0)); then
        echo "==== CI step: $name: passed in $(duration $((SECONDS - t0))) (processor time $(duration "$used"))"
    else
        echo "==== CI step: $name: FAILED (exit $status) in $(duration $((SECONDS - t0)))"
        return "$status"
    fi
    qt_check
}

# Qt for Windows, then the libraries (QtKeychain among them links Qt).
windows_builds() { ./scripts/build-qt-windows.sh && ./scripts/build-windows-libs.sh; }
qt_windows_in_background() {
    ./scripts/build-qt-windows.sh --check && ./scripts/build-windows-libs.sh --check && return 0
    # Every package first, so that the builds never wait on another's apt.
    ./scripts/install-deps.sh --run --test --package --windows
    ./scripts/build-qt-windows.sh --deps
    ./scripts/build-windows-libs.sh --deps
    mkdir -p "$(dirname "$qt_log")"
    echo "==== Qt for Windows or its libraries are not in their caches: building them in the background, log in $qt_log"
    # In a process group of its own, which the end of the run stops (ci_finish).
    set -m
    windows_builds </dev/null >"$qt_log" 2>&1 &
    qt_pid=$!
    qt_started=1
    qt_uncounted=1
    set +m
}

qt_wait() {
    qt_collect
    tail -n 3 "$qt_log"
}
wait_for_qt_windows() {
    [[ -z $qt_pid ]] || step "Waiting for Qt for Windows and its libraries" qt_wait
}
