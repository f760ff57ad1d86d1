#!/usr/bin/env bash
# keyring_session.sh COMMAND [ARG...]: runs COMMAND on a private session bus
# with a gnome-keyring of its own, unlocked, whose files live in a
# temporary home that is removed afterwards: the user's own keyring is never
# touched, and the Secret Service answers as on a logged-in desktop.
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
    shift
    # The login keyring, created and unlocked with a password of the test's
    # own; it becomes the default collection that libsecret writes to.
    printf '%s' "pavix-keyring-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # Wait (bounded) until the Secret Service owns its name on the bus.
    for _ in $(seq 1 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'true'; then
            exec "$@"
        fi
        sleep 0.05
    done
    echo "keyring_session.sh: the Secret Service did not start" >&2
    exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run PAVIX_KEYRING_HOME=$home
# dbus-run-session ends the bus, and with it the keyring daemon, when the
# command ends. (Its warning about the file limit, as root in a container,
# says nothing about the test.)
dbus-run-session -- "$0" --inside "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
