# The test servers for shell tests (sourced):
#
#   source tests/sync/davservers.sh
#   dav_start radicale --https     # KIND [--https] [--books A,B]: see davservers.py
#   curl --cacert "$DAV_CERT" -u "$DAV_USER:$DAV_PASSWORD" "$DAV_BOOK"
#   dav_command stop; dav_command start   # the server away, then back on the same port
#   dav_stop                       # also done at the shell's exit
#
# dav_start sets the DAV_* variables davservers.py prints (DAV_URL, DAV_BOOK,
# DAV_USER, DAV_PASSWORD, DAV_CERT, DAV_FINGERPRINT, ...). One server at a
# time per shell: start a second in a subshell, or stop the first. The
# server's standard input is a pipe held by this shell, and it watches the
# shell: when the shell ends, however it ends, the server stops and its
# folder goes. Its messages are in the file $dav_out.

dav_script="$(dirname "${BASH_SOURCE[0]}")/davservers.py"
dav_fd=""
dav_pid=""
dav_out=""

# Waits for the line $1 in the server's output past line $2 (60 s at most).
dav_wait_line() {
    local i
    for ((i = 0; i < 1200; i++)); do
        if tail -n +"$(($2 + 1))" "$dav_out" | grep -qx "$1"; then
            return 0
        fi
        if grep -q '^failed:' "$dav_out" || ! kill -0 "$dav_pid" 2>/dev/null; then
            cat "$dav_out" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "davservers: no \"$1\" after 60 s" >&2
    return 1
}

dav_start() {
    dav_out="$(mktemp)"
    exec {dav_fd}> >(exec /usr/bin/python3 "$dav_script" "$@" >"$dav_out" 2>&1)
    dav_pid=$!
    trap dav_stop EXIT
    dav_wait_line ready 0 || return 1
    local line
    while IFS= read -r line; do
        if [[ $line == DAV_*=* ]]; then export "${line?}"; fi
    done <"$dav_out"
}

# stop / start: waits for the server's answer.
dav_command() {
    local lines
    lines="$(wc -l <"$dav_out")"
    echo "$1" >&"$dav_fd"
    if [[ $1 == stop ]]; then dav_wait_line stopped "$lines"; else dav_wait_line ready "$lines"; fi
}

dav_stop() {
    if [[ -n $dav_fd ]]; then
        exec {dav_fd}>&-
        dav_fd=""
        # The server stops within a few seconds of its input's end.
        local i
        for ((i = 0; i < 200; i++)); do
            kill -0 "$dav_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill "$dav_pid" 2>/dev/null || true
        rm -f "$dav_out"
    fi
}
