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
expected=$E2E_DIR/expected.dat
head -c 442557 /dev/zero >"$expected"
put_field() { printf "$2" | dd of="$expected" bs=1 seek="$1" conv=notrunc status=none; }
put_field 133 '\x06Durand'
put_field 164 '\x08H\xc3\xa9l\xc3\xa8ne'
put_field 297 '\x0e01 23 45 67 89'
cmp Pavix.dat "$expected" || e2e_fail "Pavix.dat is not the table with the typed card"
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
1.5=Hélène
1.8=01 23 45 67 89
EOF2
e2e_log "PASS"
