#!/usr/bin/env bash
# Two runs in one folder.
# First run: fill two cards through the window, find the second one by a part
# of its second telephone number, add a town to the card found, save from the
# menu, export to "Pavix.csv" and quit; the export and the data file must hold
# exactly what was typed.
# Second run: load that file, move card 1 down twice and up once, delete the
# card then on top (confirmed), save with the diskette button, type once more
# and quit, answering Non to the question about saving; the data file must
# hold only the moved card.
source "$(dirname "$0")/lib.sh"
e2e_setup cards_export "$1"

# --- First run ---------------------------------------------------------------
start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded

# Card 1 is the current card after start-up.
type_field 1 "Plombier"
type_field 4 "Martin"
type_field 5 "Hélène"
type_field 8 "02 38 11 22 33"

click_list_line 1
type_field 4 "Dubois"
type_field 5 "Paul"
type_field 9 "06 12 34 56 78"
type_field 12 "paul.dubois@exemple.fr"

# Back on card 1, search for a part of card 2's second number.
click_list_line 0
click_search_box
xdotool type --delay 25 "34 56"
xdotool key Return
# A hit paints the row of the field found.
e2e_poll 10 field_highlighted 9 || e2e_fail "the search did not highlight Téléphone 2"
# The hit is now the current card: the town goes into card 2.
type_field 7 "Lyon, France"

expected_run1='1.1=Plombier
1.4=Martin
1.5=Hélène
1.8=02 38 11 22 33
2.4=Dubois
2.5=Paul
2.7=Lyon, France
2.9=06 12 34 56 78
2.12=paul.dubois@exemple.fr'

# Fichier -> Sauver
menu_keys f s
e2e_poll 5 cards_are Pavix.dat "$expected_run1" || expect_cards Pavix.dat <<<"$expected_run1"
# Export -> Sauver vers fichier type "CSV", then OK on the completion box.
menu_keys e s
answer_box Return
quit_pavix click

expect_cards Pavix.dat <<<"$expected_run1"

# 999 lines of 13 fields in Windows-1252, CR LF at every line end.
{
    printf 'Plombier;;;Martin;H\xe9l\xe8ne;;;02 38 11 22 33;;;;;\r\n'
    printf ';;;Dubois;Paul;;Lyon, France;;06 12 34 56 78;;;paul.dubois@exemple.fr;\r\n'
    for ((i = 3; i <= 999; i++)); do
        printf ';;;;;;;;;;;;\r\n'
    done
} >"$E2E_DIR/expected.csv"
[[ -f Pavix.csv ]] || e2e_fail "the export made no Pavix.csv"
if ! cmp Pavix.csv "$E2E_DIR/expected.csv"; then
    echo "first lines found:"
    head -n 3 Pavix.csv | od -c | head -n 20
    e2e_fail "Pavix.csv differs from the expected export"
fi
e2e_log "first run checked"

# --- Second run ----------------------------------------------------------------
start_pavix
wait_loaded
has_no_box || e2e_fail "a message box appeared while loading"

# Martin (card 1) goes down to 2, then 3, and back up to 2; Dubois is card 1.
click_move_down
click_move_down
click_move_up
# Delete Dubois, which is not empty: the question is answered Yes.
click_list_line 0
click_delete
answer_box Return

expected_run2='1.1=Plombier
1.4=Martin
1.5=Hélène
1.8=02 38 11 22 33'

click_save
e2e_poll 5 cards_are Pavix.dat "$expected_run2" || expect_cards Pavix.dat <<<"$expected_run2"
# Typed after the save: quitting asks, and Non leaves it unsaved.
type_field 2 "non sauvé"
quit_pavix keys n

expect_cards Pavix.dat <<<"$expected_run2"
e2e_log "PASS"
