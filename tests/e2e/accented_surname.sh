#!/usr/bin/env bash
# The "Nom" box takes only what its 30-byte field keeps: 30 "é" typed, 15
# taken (two bytes each), saved, and found whole in "Pavix.dat".
source "$(dirname "$0")/lib.sh"
e2e_setup accented_surname "$1"

start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded

type_field 4 "$(printf 'é%.0s' {1..30})"
click_save
surname_saved() { [[ $(od -An -tu1 -j133 -N1 Pavix.dat 2>/dev/null | tr -d ' ') == 30 ]]; }
e2e_poll 5 surname_saved || e2e_fail "the save did not write a 30-byte surname"
# Saved: quitting asks nothing.
quit_pavix

expect_cards Pavix.dat <<EOF2
1.4=$(printf 'é%.0s' {1..15})
EOF2
e2e_log "PASS"
