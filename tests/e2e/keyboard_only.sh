#!/usr/bin/env bash
# A whole session with the keyboard alone, no pointer: the creation question,
# two cards typed (a number grouped by the "Es" key), an empty card inserted
# and typed into, its changes undone, moved down, a card copied and pasted, a
# search, a delete, a save and the end by the menu's access keys; then
# "Pavix.dat" byte for byte.
source "$(dirname "$0")/lib.sh"
e2e_setup keyboard_only "$1"

# Keys to the window, one after the other as a person types them.
keys()
{
    focus_main
    xdotool key --delay 60 "$@"
}
text() { xdotool type --delay 25 -- "$1"; }

start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded

e2e_log "card 2: Martin Hélène, Téléphone 1 grouped"
keys ctrl+Next # the next card: the cursor is in its Nom box
text "Martin"
keys Tab
text "Hélène"
keys Tab Tab Tab # Rue, Ville & Pays, Téléphone 1
text "0238112233"
keys ctrl+shift+e

e2e_log "card 1: Dubois Paul"
keys ctrl+Prior
text "Dubois"
keys Tab
text "Paul"

e2e_log "an empty card 1, typed into and undone, moved down"
keys ctrl+n
text "Zoé"
keys ctrl+shift+r
keys ctrl+Down

e2e_log "Martin copied from card 3 into the empty card 2"
keys ctrl+Next ctrl+shift+c ctrl+Prior ctrl+shift+v

e2e_log "search for Dubois, then delete card 3"
keys ctrl+f
text "dubois"
keys F3 ctrl+Next ctrl+Next ctrl+shift+Delete
answer_box Return

expected='1.4=Dubois
1.5=Paul
2.4=Martin
2.5=Hélène
2.8=02 38 11 22 33'
keys ctrl+s
e2e_poll 10 cards_are Pavix.dat "$expected" || expect_cards Pavix.dat <<<"$expected"
quit_pavix keys

# The table's image: 999 empty cards but the typed fields, each a length
# byte and its text at the field's place (card 2 from byte 443).
empty_cards "$E2E_DIR/expected.dat"
put_field 1 4 Dubois
put_field 1 5 Paul
put_field 2 4 Martin
put_field 2 5 Hélène
put_field 2 8 "02 38 11 22 33"
cmp Pavix.dat "$E2E_DIR/expected.dat" || e2e_fail "Pavix.dat is not the table of the session"
e2e_log "PASS"
