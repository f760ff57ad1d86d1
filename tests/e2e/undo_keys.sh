#!/usr/bin/env bash
# Commands undone and redone from the keyboard: typing, an insert, a move, a
# delete and a paste over a card, then a save; an undo past the save makes
# the quit ask; every step undone with Ctrl+Z (the cursor in a field box, in
# the list and in the search box) and saved gives back the starting file
# byte for byte, and every step redone with Ctrl+Y the file of the first
# save.
source "$(dirname "$0")/lib.sh"
e2e_setup undo_keys "$1"

keys()
{
    focus_main
    xdotool key --delay 60 "$@"
}
text() { xdotool type --delay 25 -- "$1"; }

empty_cards Pavix.dat
put_card 1 "Client" - - "Dupont" "Jean" "3 rue Haute" "Arras"
put_card 2 - - - "Martin" "Anne" - - "0238112233"
cp Pavix.dat start.dat

start_pavix
wait_loaded

e2e_log "typing in card 1, an insert typed into, a move, a delete, a paste"
keys ctrl+Next ctrl+Prior # card 1, the cursor in its Nom box
text "-Durand"
keys Tab
text "Paul"
keys ctrl+n
text "Zoé"
keys ctrl+Down ctrl+shift+Delete
answer_box Return
keys ctrl+shift+c ctrl+Prior ctrl+shift+v
answer_box Return
keys ctrl+s
changed() { [[ -f Pavix.dat ]] && ! cmp -s Pavix.dat start.dat; }
e2e_poll 10 changed || e2e_fail "the save wrote nothing"
cp Pavix.dat after.dat

e2e_log "an undo past the save: the quit asks, and stays on Annuler"
keys ctrl+z
menu_keys f q
answer_box Escape
has_main_window || e2e_fail "the program ended on Annuler"

e2e_log "every step undone, from a box, the list and the search box"
keys ctrl+z ctrl+z ctrl+z ctrl+l ctrl+z ctrl+z ctrl+z ctrl+z ctrl+f ctrl+z ctrl+z ctrl+z ctrl+z
keys ctrl+s
back_at_start() { cmp -s Pavix.dat start.dat; }
e2e_poll 10 back_at_start || { cmp Pavix.dat start.dat; e2e_fail "undone and saved, Pavix.dat is not the starting file"; }

e2e_log "every step redone"
keys ctrl+y ctrl+y ctrl+y ctrl+l ctrl+y ctrl+y ctrl+y ctrl+y ctrl+f ctrl+shift+z ctrl+shift+z ctrl+shift+z ctrl+shift+z
keys ctrl+s
as_saved() { cmp -s Pavix.dat after.dat; }
e2e_poll 10 as_saved || { cmp Pavix.dat after.dat; e2e_fail "redone and saved, Pavix.dat is not the first save's file"; }

quit_pavix keys
e2e_log "PASS"
