#!/usr/bin/env bash
# The test servers from a shell: dav_start gives the DAV_* values, dav_stop
# (or the shell's end, even by SIGKILL) leaves no process and no folder.
set -euo pipefail
here="$(dirname "$0")"
source "$here/davservers.sh"

status() { curl -s -o /dev/null -w '%{http_code}' --cacert "${DAV_CERT:-/dev/null}" -X PROPFIND -H 'Depth: 0' "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

dav_start radicale --https
[[ $(status -u "$DAV_USER:$DAV_PASSWORD" "$DAV_BOOK") == 207 ]] || fail "207 for the book"
[[ $(status -u "$DAV_USER:$DAV_WRONG_PASSWORD" "$DAV_BOOK") == 401 ]] || fail "401 for a wrong password"
dav_command stop
[[ $(status -u "$DAV_USER:$DAV_PASSWORD" "$DAV_BOOK") == 000 ]] || fail "an answer while stopped"
dav_command start
[[ $(status -u "$DAV_USER:$DAV_PASSWORD" "$DAV_BOOK") == 207 ]] || fail "207 after the start"
folder="$DAV_FOLDER"
server="$(pgrep -f "radicale -C $folder/")"
dav_stop
! kill -0 "$server" 2>/dev/null || fail "Radicale still runs after dav_stop"
[[ ! -e $folder ]] || fail "$folder left behind"

# A shell killed outright: its server goes all the same.
values="$(mktemp)"
bash -c 'source "$1/davservers.sh"; dav_start xandikos; echo "$DAV_FOLDER" >"$2"; while :; do sleep 0.1; done' _ "$here" "$values" &
shell=$!
for ((i = 0; i < 600; i++)); do [[ -s $values ]] && break; sleep 0.05; done
folder="$(cat "$values")"
rm -f "$values"
[[ -d $folder ]] || fail "no Xandikos folder"
kill -9 "$shell"
for ((i = 0; i < 200; i++)); do
    pgrep -f "xandikos -d $folder/" >/dev/null || [[ -e $folder ]] || break
    sleep 0.05
done
! pgrep -f "xandikos -d $folder/" >/dev/null || fail "Xandikos outlived its shell"
[[ ! -e $folder ]] || fail "$folder left behind by a killed shell"
echo "ok"
