#!/usr/bin/env bash
# Takes the picture of the window under Wine shown in docs/WINDOWS.md beside
# the Linux one, and checks that its layout is the Linux one's: the card file
# of tests/e2e/screenshot.sh, loaded by pavix.exe in a fresh French Wine
# prefix on a private X server, with the same search hit on the second card.
# Usage: tests/wine/screenshot.sh PROGRAM_FOLDER [PICTURE [LINUX_PICTURE]]
# (PROGRAM_FOLDER holds pavix.exe and what it needs, as installed; the
# defaults are docs/screenshot-windows.png and docs/screenshot.png).
# The check: the same size (but for the menu bar), and the two pictures
# differ in few pixels (the date and the clock, and the fonts' rendering);
# it fails otherwise.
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

source "$root/tests/support/sample_cards.sh"
write_sample_cards Pavix.dat
start_pavix_exe "$folder/pavix.exe"
wait_loaded
picture_of_search "$picture"
quit_pavix

size() { identify -format '%wx%h' "$1"; }
width() { identify -format '%w' "$1"; }
height() { identify -format '%h' "$1"; }
# The same width; the height may differ by the menu bar's, which each
# system draws its own way (Wine's is a pixel taller): the two pictures are
# compared on what lies below their menu bars, aligned on the bottom edge.
[[ $(width "$picture") == "$(width "$linux_picture")" ]] &&
    (($(height "$picture") - $(height "$linux_picture") <= 2 && $(height "$linux_picture") - $(height "$picture") <= 2)) \
    || e2e_fail "the window is $(size "$picture") under Wine and $(size "$linux_picture") on Linux"
common="$(width "$picture")x$(($(height "$picture") < $(height "$linux_picture") ? $(height "$picture") : $(height "$linux_picture")))+0+0"
# Pixels that differ by more than a fifth of the colour range: text drawn
# a pixel aside counts, shades of anti-aliasing do not.
convert "$picture" -gravity south -crop "$common" +repage "$E2E_DIR/wine.png"
convert "$linux_picture" -gravity south -crop "$common" +repage "$E2E_DIR/linux.png"
differ=$(compare -metric AE -fuzz 20% "$E2E_DIR/wine.png" "$E2E_DIR/linux.png" null: 2>&1 || true)
total=$(identify -format '%[fx:w*h]' "$E2E_DIR/wine.png")
permille=$((differ * 1000 / total))
e2e_log "the pictures differ in $differ of $total pixels ($permille per mille)"
# Measured: 62 per mille between Wine's picture and the Linux one (FreeType's
# glyphs, the list's lines 15 px high under Wine and 13 on Linux, the clock);
# the same picture moved by a single pixel differs from itself in 103 to 113
# per mille, by three in up to 171. So 80: what the fonts give, with room for
# the clock, and no widget a pixel aside.
((permille <= ${PAVIX_LAYOUT_PERMILLE:-80})) || e2e_fail "the layout under Wine is not the Linux one"
e2e_log "PASS"
