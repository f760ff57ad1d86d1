#!/usr/bin/env bash
# Installs the Debian 12 packages of the purposes given, and only those that
# are missing. Runs as root, or through sudo.
#
#   scripts/install-deps.sh                  --run --test: the README's commands
#   scripts/install-deps.sh --run            building and running Pavix
#   scripts/install-deps.sh --test           the tests, and their locales
#   scripts/install-deps.sh --package        the Debian package and its checks
#   scripts/install-deps.sh --windows        the Windows cross-build, Wine, the installer
#   scripts/install-deps.sh PKG...           those packages (the Windows cache scripts)
#
# Each purpose's list is scripts/packages/PURPOSE, one package a line: a new
# package the project needs goes into the list of what needs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

(($# > 0)) || set -- --run --test
packages=()
locales=()
for arg in "$@"; do
    case $arg in
    --run | --test | --package | --windows)
        mapfile -t -O "${#packages[@]}" packages < <(awk '!/^#/ && NF { print $1 }' "$root/scripts/packages/${arg#--}")
        # The tests run the program under an English and a French locale.
        [[ $arg != --test ]] || locales=(en_US.UTF-8 fr_FR.UTF-8)
        ;;
    -*)
        echo "usage: $0 [--run] [--test] [--package] [--windows] | PKG..." >&2
        exit 2
        ;;
    *) packages+=("$arg") ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    # A freshly started desktop often has its updater holding the package
    # manager's lock: wait for it (up to 10 minutes) instead of failing.
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

missing_locales=()
for l in "${locales[@]}"; do
    # locale -a writes en_US.utf8 for en_US.UTF-8.
    if ! locale -a | grep -qix "${l%.UTF-8}.utf8"; then
        missing_locales+=("$l")
    fi
done
if ((${#missing_locales[@]} > 0)); then
    echo "Generating the locales: ${missing_locales[*]}"
    for l in "${missing_locales[@]}"; do
        "${sudo[@]}" sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
    done
    "${sudo[@]}" locale-gen
fi
