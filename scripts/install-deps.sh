#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pavix
# need, and only those that are missing, and the locales the tests run
# under. Runs as root, or through sudo. With package names as arguments,
# those instead (scripts/test-windows.sh, the packaging scripts).
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libbenchmark-dev librapidcheck-dev libxlsxwriter-dev
    clang-14 libclang-rt-14-dev clang-format-14
    fonts-liberation2 qt6-translations-l10n locales python3
    xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi python3-vobject
    libsm-dev libice-dev
    libphonenumber-dev
    khard libebook-contacts1.2-dev python3-openpyxl libreoffice-calc-nogui abook
    libqrencode-dev zbar-tools
    cups printer-driver-cups-pdf poppler-utils
    qtkeychain-qt6-dev gnome-keyring
)
# The tests run the program under an English and a French locale.
locales=(en_US.UTF-8 fr_FR.UTF-8)
if (($# > 0)); then
    packages=("$@")
    locales=()
fi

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
