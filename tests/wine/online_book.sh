#!/usr/bin/env bash
# The online address book's Windows parts under Wine, against the real things:
# QtKeychain's Credential Store backend keeping, reading back and forgetting
# a password, and Qt Network (Winsock, Schannel through the TLS plugin beside
# the program) asking a Radicale started on this machine on 127.0.0.1 by the
# servers' harness (tests/sync/davservers.sh), over HTTP and over HTTPS with
# the test's own certificate, refused and then accepted by its fingerprint.
# Usage: tests/wine/online_book.sh BUILD_WIN64
# BUILD_WIN64 is scripts/test-windows.sh's folder, after
# tests/wine/window_suites.sh: its Release build (window/), the program's
# folder as installed (window-run/, where the probes run beside pavix.exe's
# DLLs and plugins) and its Wine prefix (wine/). Exits non-zero on a fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out=$(realpath "$1")
run="$out/window-run"
export WINEPREFIX="$out/wine"
wine=(env LC_ALL=fr_FR.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    /usr/lib/wine/wine64)
wineserver=/usr/lib/wine/wineserver64

cmake --build "$out/window" --target dav_probe keychain_tool test_wine_book >/dev/null
cp "$out"/window/tests/wine/{dav_probe,keychain_tool,test_wine_book}.exe "$run/"

fail() {
    echo "FAIL: $*"
    exit 1
}
# A program of the folder under Wine; its output without Windows' CRs.
win() {
    local program=$1
    shift
    (cd "$run" && "${wine[@]}" "$run/$program.exe" "$@") | tr -d '\r'
}

echo "-- The password in the Credential Store (TBookPassword, QtKeychain)"
address="http://127.0.0.1/carnet/"
user="alice"
# QtKeychain names the credential by its key alone (its service is not part
# of the name on Windows).
key="$(win keychain_tool key "$address" "$user")"
entry="[Software\\\\Wine\\\\Credential Manager\\\\Generic: $key]"
# Beyond ASCII and Windows-1252: QtKeychain keeps the password's UTF-8 bytes.
password="mot-de-passé €Ω $RANDOM"
# Wine's credential manager keeps credentials in the prefix's registry,
# which its server writes to user.reg when it ends.
kept() {
    "$wineserver" -w
    grep -qF "$entry" "$WINEPREFIX/user.reg"
}
win keychain_tool forget "$address" "$user" >/dev/null || true
win keychain_tool keep "$address" "$user" "$password" || fail "the password was not kept"
[[ $(win keychain_tool read "$address" "$user") == "$password" ]] ||
    fail "another process read back something else than the password kept"
kept || fail "no credential \"$key\" in the prefix's registry"
# There, the password is never text, in any of the registry's spellings.
/usr/bin/python3 - "$password" "$WINEPREFIX"/*.reg <<'EOF2' || fail "the password is in the registry as text"
import sys
password = sys.argv[1]
for name in sys.argv[2:]:
    data = open(name, "rb").read()
    for encoding in ("utf-8", "utf-16-le"):
        raw = password.encode(encoding)
        for spelling in (raw, ",".join(f"{b:02x}" for b in raw).encode()):
            if spelling in data:
                sys.exit(f"{name}: the password in {encoding}")
EOF2
win keychain_tool forget "$address" "$user" || fail "the password was not forgotten"
status=0
win keychain_tool read "$address" "$user" >/dev/null || status=$?
[[ $status == 3 ]] || fail "a forgotten password still read back (exit $status, not 3: not found)"
! kept || fail "the credential \"$key\" stays in the registry once forgotten"
echo "kept (encrypted, in the registry), read back by another process, forgotten"

source "$root/tests/sync/davservers.sh"

echo "-- Radicale over HTTP on 127.0.0.1"
dav_start radicale
answer="$(win dav_probe "$DAV_BOOK" "$DAV_USER" "$DAV_PASSWORD")" || fail "no 207 from Radicale: $answer"
grep -qx "address book yes" <<<"$answer" || fail "the book is no address book: $answer"
status=0
answer="$(win dav_probe "$DAV_BOOK" "$DAV_USER" "$DAV_WRONG_PASSWORD")" || status=$?
[[ $status == 1 ]] && grep -qx "status 401" <<<"$answer" || fail "a wrong password answered: $answer"
echo "the book answered PROPFIND with 207, a wrong password 401"
dav_stop

echo "-- Radicale over HTTPS, its certificate untrusted"
dav_start radicale --https
status=0
answer="$(win dav_probe "$DAV_BOOK" "$DAV_USER" "$DAV_PASSWORD")" || status=$?
((status != 0)) || fail "a certificate Windows does not trust was used without the user: $answer"
grep -qx "untrusted $DAV_FINGERPRINT" <<<"$answer" || fail "not the server's fingerprint: $answer"
answer="$(win dav_probe "$DAV_BOOK" "$DAV_USER" "$DAV_PASSWORD" "$DAV_FINGERPRINT")" ||
    fail "no 207 with the certificate accepted: $answer"
grep -qx "tls schannel" <<<"$answer" || fail "TLS not through Schannel: $answer"
echo "refused, its SHA-256 fingerprint shown; accepted by it, 207 through Schannel"
dav_stop

echo "-- The dialog (test_wine_book): syncs, the password, the certificate"
# Its two servers at once, each held by a shell of its own, their DAV_*
# values into a file under a prefix (RADICALE_DAV_URL=...). Windows reads a
# Linux path as one on its current drive, so paths become Z: ones.
values="$(mktemp -d)"
servers=()
serve() {
    local prefix=$1
    shift
    (
        trap 'dav_stop; kill $held 2>/dev/null; exit 0' TERM
        dav_start "$@" || exit 1
        env | sed -n "s|^\(DAV_[A-Z_]*\)=/|${prefix}\1=Z:/|p; t; s|^\(DAV_[A-Z_]*=\)|${prefix}\1|p" >"$values/$prefix.new"
        mv "$values/$prefix.new" "$values/$prefix"
        sleep 600 &
        held=$!
        wait $held
    ) &
    servers+=($!)
}
stop_servers() {
    kill "${servers[@]}" 2>/dev/null || true
    wait "${servers[@]}" 2>/dev/null || true
    rm -rf "$values"
}
trap stop_servers EXIT
serve RADICALE_ radicale
serve RADICALE_TLS_ radicale --https
for ((i = 0; i < 1200; i++)); do
    [[ -f $values/RADICALE_ && -f $values/RADICALE_TLS_ ]] && break
    for pid in "${servers[@]}"; do kill -0 "$pid" 2>/dev/null || fail "a server did not start"; done
    sleep 0.05
done
mapfile -t environment < <(cat "$values/RADICALE_" "$values/RADICALE_TLS_")
log="$out/logs/test_wine_book.txt"
rm -f "$log"
status=0
(cd "$run" && env "${environment[@]}" QT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\liberation2' \
    timeout -k 10 240 "${wine[@]}" "$run/test_wine_book.exe" -platform offscreen -o "$log,txt" \
    >"$out/logs/test_wine_book.out" 2>&1) &
tester=$!
# Under Wine the program sometimes never ends once its tests are done when it
# spoke HTTPS through Schannel: its main thread waits in libstdc++'s
# DLL_PROCESS_DETACH, every other thread gone (about one run in three; with
# either HTTP client). Its log is whole by then, so a run whose totals are
# written and that is still there 20 s later is ended, and judged by its
# totals; it says so. docs/WINDOWS.md tells the fault.
for ((i = 0; i < 4800; i++)); do
    kill -0 "$tester" 2>/dev/null || break
    if grep -q '^Totals:' "$log" 2>/dev/null; then
        for ((j = 0; j < 400; j++)); do
            kill -0 "$tester" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$tester" 2>/dev/null; then
            echo "test_wine_book: its tests done, the process did not end within 20 s (Wine's exit after Schannel): ended"
            pkill -f 'test_wine_book.exe' 2>/dev/null || true
            wait "$tester" 2>/dev/null || true
            grep -q '^Totals: .*, 0 failed,' "$log" || status=1
            tester=""
        fi
        break
    fi
    sleep 0.05
done
[[ -z $tester ]] || wait "$tester" || status=$?
grep -E -A3 '^FAIL!' "$log" 2>/dev/null | cut -c1-300 || true
echo "test_wine_book: $(grep -h '^Totals:' "$log" 2>/dev/null || echo "no totals (crashed?)")"
((status == 0)) || fail "the dialog under Wine (exit $status; $log)"
stop_servers
trap - EXIT
# The dialog forgot the password it kept: no credential of the user is left.
"$wineserver" -w
! grep -qF "Credential Manager\\\\Generic: $user@" "$WINEPREFIX/user.reg" || fail "a credential is left in the registry"
echo "The online address book's Windows parts passed under Wine."
