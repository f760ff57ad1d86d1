#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pavix
# need, and only those that are missing. Runs as root, or through sudo.
# With package names as arguments, those instead (scripts/test-windows.sh).
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libbenchmark-dev librapidcheck-dev
    clang-14 libclang-rt-14-dev clang-format-14
    fonts-liberation2
    xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
)
if (($# > 0)); then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
