#!/usr/bin/env bash
# Runs a program, a window test, in a private X server with the session bus
# and the accessibility bus up, as under a screen reader: Qt then raises the
# accessibility events that it never raises on the offscreen platform.
# Usage: on_a11y_bus.sh PROGRAM [ARGUMENTS...]
source "$(dirname "$0")/../e2e/lib.sh"
e2e_setup on_a11y_bus "$1"
e2e_start_a11y_bus
shift
"$PAVIX_BIN" "$@"
