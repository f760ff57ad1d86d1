#!/usr/bin/env bash
# Takes the picture of the window under Wine shown in docs/WINDOWS.md beside
# the Linux one, and checks that its layout is the Linux one's: the card file
# of tests/e2e/screenshot.sh, loaded by pavix.exe in a fresh French Wine
# prefix on a private X server, with the same search hit on the second card.
# Usage: tests/windows/screenshot.sh PROGRAM_FOLDER [PICTURE [LINUX_PICTURE]]
# (PROGRAM_FOLDER holds pavix.exe and what it needs, as installed; the
# defaults are docs/screenshot-windows.png and docs/screenshot.png).
# The check: the same size, and the two pictures differ in few pixels (the
# date and the clock, and the fonts' rendering); it fails otherwise.
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
folder=$(readlink -f "${1:?usage: $0 PROGRAM_FOLDER [PICTURE [LINUX_PICTURE]]}")
picture=$(readlink -f "${2:-$root/docs/screenshot-windows.png}")
linux_picture=$(readlink -f "${3:-$root/docs/screenshot.png}")
source "$root/tests/e2e/lib.sh"
source "$here/wine_lib.sh"
e2e_setup screenshot_windows "$wine"
wine_setup
[[ -f $folder/pavix.exe ]] || e2e_fail "no pavix.exe in $folder"

source "$root/tests/e2e/sample_cards.sh"
write_sample_cards Pavix.dat
start_pavix_exe "$folder/pavix.exe"
wait_loaded
click_search_box
xdotool type --delay 25 "06 12"
xdotool key Return
tel2_highlighted() { [[ $(pixel_at $((310 + 144 + 235)) $((282 + 13))) == "#FF9B9B" ]]; }
e2e_poll 10 tel2_highlighted || e2e_fail "the search did not highlight Téléphone 2"

mkdir -p "$(dirname "$picture")"
import -window "$WIN" "$picture"
e2e_log "picture written to $picture"
quit_pavix

size() { identify -format '%wx%h' "$1"; }
[[ $(size "$picture") == "$(size "$linux_picture")" ]] \
    || e2e_fail "the window is $(size "$picture") under Wine and $(size "$linux_picture") on Linux"
# Pixels that differ by more than a fifth of the colour range: text drawn
# a pixel aside counts, shades of anti-aliasing do not.
differ=$(compare -metric AE -fuzz 20% "$picture" "$linux_picture" null: 2>&1 || true)
total=$(identify -format '%[fx:w*h]' "$picture")
permille=$((differ * 1000 / total))
e2e_log "the pictures differ in $differ of $total pixels ($permille per mille)"
((permille <= ${PAVIX_LAYOUT_PERMILLE:-40})) || e2e_fail "the layout under Wine is not the Linux one"
e2e_log "PASS"
