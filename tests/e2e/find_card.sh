#!/usr/bin/env bash
# "Trouver une fiche" by its key: "menard" typed as it comes finds "Ménard"
# (and "MÉNARD" further on), Enter makes the first one current with the
# cursor in its "Nom" box, and what is typed there is saved into that card.
source "$(dirname "$0")/lib.sh"
e2e_setup find_card "$1"

empty_cards Pavix.dat
put_field 1 4 Dupont
put_field 1 5 Anne
put_field 3 4 Ménard
put_field 3 5 Paul
put_field 7 4 MÉNARD

find_dialog_id() { xdotool search --onlyvisible --name '^Trouver une fiche$' 2>/dev/null | head -n1; }
has_find_dialog() { [[ -n $(find_dialog_id) ]]; }
has_no_find_dialog() { [[ -z $(find_dialog_id) ]]; }

start_pavix
wait_loaded
focus_main
xdotool key --clearmodifiers ctrl+shift+f
e2e_poll 10 has_find_dialog || e2e_fail "Ctrl+Maj+F opened no \"Trouver une fiche\""
xdotool windowfocus --sync "$(find_dialog_id)"
xdotool type --delay 25 -- "menard"
xdotool key Return
e2e_poll 10 has_no_find_dialog || e2e_fail "Enter did not close \"Trouver une fiche\""

# The cursor is in the Nom box of card 3 now: no click.
focus_main
xdotool key End
xdotool type --delay 25 -- "-Roy"
xdotool key ctrl+s

expected='1.4=Dupont
1.5=Anne
3.4=Ménard-Roy
3.5=Paul
7.4=MÉNARD'
e2e_poll 10 cards_are Pavix.dat "$expected" || expect_cards Pavix.dat <<<"$expected"
quit_pavix keys
e2e_log "PASS"
