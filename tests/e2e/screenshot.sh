#!/usr/bin/env bash
# Takes the picture of the window shown in README.md: a card file of a few
# French cards, written here byte by byte, loaded by the real program in a
# private X server, with a search hit on the second card.
# Run by hand: tests/e2e/screenshot.sh [program] [picture]
# (defaults: build/pavix and docs/screenshot.png of this repository).
root="$(cd "$(dirname "$0")/../.." && pwd)"
program=${1:-$root/build/pavix}
picture=$(readlink -f "${2:-$root/docs/screenshot.png}")
source "$root/tests/e2e/lib.sh"
e2e_setup screenshot "$program"

source "$root/tests/support/sample_cards.sh"
write_sample_cards Pavix.dat

# The window as a French user sees it: the locale gives the short date of the
# date line ("Lundi  14/12/2026") and the clock's form.
locale -a | grep -qix fr_fr.utf8 || e2e_fail "the fr_FR.UTF-8 locale is missing (scripts/install-deps.sh generates it)"
export LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
start_pavix
wait_loaded
picture_of_search "$picture"
quit_pavix
