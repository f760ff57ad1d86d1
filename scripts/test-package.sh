#!/usr/bin/env bash
# Checks the Debian package the way a user gets it: builds it
# (scripts/package.sh), checks it with lintian, desktop-file-validate and
# appstreamcli, renders its manual pages with man, installs it with apt (so
# that its dependencies resolve), runs the installed /usr/bin/pavix through
# end-to-end tests in fresh folders, purges it and checks that none of its
# files is left. Runs as root, or through sudo; refuses to touch a pavix
# package installed before.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# What the tests need (the end-to-end tools), and the checkers.
"$root/scripts/install-deps.sh" --run --test --package
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
step() { printf '\n== %s\n' "$*"; }

if dpkg-query -W -f='${Status}' pavix 2>/dev/null | grep -q "installed"; then
    echo "A pavix package is already installed; remove it first (sudo apt-get purge pavix)." >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pavix-package.XXXXXX")
installed=0
cleanup()
{
    local status=$?
    if ((installed)); then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 purge -y -qq pavix >/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

step "Package"
# Shown as it goes; its last line names the package. (A tee to /dev/stderr
# would truncate a log file that stderr is redirected to.)
"$root/scripts/package.sh" | tee "$work/package.log"
deb=$(tail -n1 "$work/package.log")
[[ -f $deb ]] || { echo "package.sh made no package (last line: $deb)" >&2; exit 1; }
echo "$deb, $(stat -c %s "$deb") bytes"

step "lintian"
# Errors and warnings fail (there are none); the information tags are shown.
lintian --fail-on error,warning --display-info "$deb"

step "Desktop entry and AppStream metainfo, as shipped"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work"/tree/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/tree/usr/share/metainfo/*.metainfo.xml

step "Manual pages, English and French, as man shows them"
# groff's warnings (a bad request, a line it cannot fit) are on stderr: none.
for page in man/man1/pavix.1.gz man/fr/man1/pavix.1.gz; do
    page="$work/tree/usr/share/$page"
    [[ -f $page ]] || { echo "the package has no ${page#"$work/tree"}" >&2; exit 1; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { printf '%s:\n%s\n' "${page#"$work/tree"}" "$warnings" >&2; exit 1; }
done

step "Install with apt"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb"
installed=1
dpkg-query -L pavix >"$work/files"
for f in /usr/bin/pavix /usr/share/man/man1/pavix.1.gz /usr/share/man/fr/man1/pavix.1.gz \
    /usr/share/doc/pavix/copyright /usr/share/doc/pavix/docs/guide-utilisateur.md; do
    grep -qx "$f" "$work/files" || { echo "the package installed no $f" >&2; exit 1; }
done

step "The installed program, end to end"
for test in save_surname qt_french; do
    timeout -k 5 90 bash "$root/tests/e2e/$test.sh" /usr/bin/pavix
done

step "Purge, and nothing left"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 purge -y -qq pavix
installed=0
if dpkg-query -W pavix >/dev/null 2>&1; then
    echo "dpkg still knows the package after the purge" >&2
    exit 1
fi
left=0
while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    # A folder the package shared with others (/usr/share/icons/hicolor/...)
    # stays while something else is in it.
    if [[ -d $path && ! -L $path && -n $(ls -A "$path") ]]; then
        continue
    fi
    echo "left after the purge: $path" >&2
    left=1
done <"$work/files"
((left == 0)) || exit 1
echo "The package installed $(grep -c . "$work/files") paths; none of its files is left."
