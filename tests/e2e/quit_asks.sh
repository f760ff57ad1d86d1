#!/usr/bin/env bash
# First start in an empty folder: accept the creation of the data file, type
# a card, and quit with Fichier -> Quitter without saving. The program asks
# whether to save; Oui saves, and once the program has ended "Pavix.dat" is
# byte for byte the empty file with that one card.
source "$(dirname "$0")/lib.sh"
e2e_setup quit_asks "$1"

start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded

type_field 4 "Durand"
type_field 5 "Hélène"
type_field 8 "01 23 45 67 89"
# Nothing is saved before the question.
expect_cards Pavix.dat </dev/null

quit_pavix keys o

# The image of the table: 999 empty cards, then the three fields of card 1,
# each a length byte and its text at the field's place.
empty_cards "$E2E_DIR/expected.dat"
put_card 1 - - - Durand Hélène - - "01 23 45 67 89"
cmp Pavix.dat "$E2E_DIR/expected.dat" || e2e_fail "Pavix.dat is not the table with the typed card"
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
1.5=Hélène
1.8=01 23 45 67 89
EOF2
e2e_log "PASS"
