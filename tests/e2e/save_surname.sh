#!/usr/bin/env bash
# First start in an empty folder: accept the creation of the data file, type
# a surname into the "Nom" box of card 1, save with the diskette button, quit,
# and find the surname in "Pavix.dat" at card 1, field 4.
source "$(dirname "$0")/lib.sh"
e2e_setup save_surname "$1"

start_pavix
e2e_log "creation question"
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded
expect_cards Pavix.dat </dev/null

type_field 4 "Durand"
click_save
# The save writes the whole file; wait for the surname to be in it.
surname_saved() { [[ $(od -An -tu1 -j133 -N1 Pavix.dat 2>/dev/null | tr -d ' ') == 6 ]]; }
e2e_poll 5 surname_saved || e2e_fail "the save button did not write the surname"

quit_pavix

size=$(stat -c %s Pavix.dat)
((size == CARDS_SIZE)) || e2e_fail "Pavix.dat is $size bytes"
[[ $(od -An -tu1 -j133 -N1 Pavix.dat | tr -d ' ') == 6 ]] || e2e_fail "length byte at 133 is not 6"
[[ $(dd if=Pavix.dat bs=1 skip=134 count=6 status=none) == Durand ]] || e2e_fail "no Durand at 134"
expect_cards Pavix.dat <<'EOF'
1.4=Durand
EOF
e2e_log "PASS"
