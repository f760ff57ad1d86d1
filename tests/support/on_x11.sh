#!/usr/bin/env bash
# Runs a program, a window test, on a private X server as a desktop's Qt
# program: Qt then follows that desktop's key bindings (x11: none in
# particular, gnome, kde).
# Usage: on_x11.sh DESKTOP PROGRAM [ARGUMENTS...]
source "$(dirname "$0")/../e2e/lib.sh"
desktop=$1
shift
e2e_setup "on_x11_$desktop" "$1"
shift
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_SESSION_VERSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
case $desktop in
x11) ;;
gnome) export XDG_CURRENT_DESKTOP=GNOME ;;
kde) export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true ;;
*) e2e_fail "no desktop $desktop" ;;
esac
"$PAVIX_BIN" "$@"
