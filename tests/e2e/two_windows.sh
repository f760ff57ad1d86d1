#!/usr/bin/env bash
# Two windows on one card file, the real program started twice in the same
# folder: the second is told at start-up that the first has the file open.
# Each saves; the save that would write over the other's card asks first:
# Non leaves the file byte for byte as the other window saved it, Oui writes
# this window's cards. Then a file put in place from outside while a window
# is open (as a sync tool does): a save asks, while a file rewritten with
# the same bytes asks nothing.
source "$(dirname "$0")/lib.sh"
e2e_setup two_windows "$1"

# --- Window A creates the file; window B starts on it and is told.
start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded
keep_window A

start_pavix
# Both windows open at the same place: B goes below A.
move_window $((MENU_HEIGHT + CLIENT_HEIGHT + 20))
e2e_log "window B at y=$WIN_Y"
answer_box Return # "Pavix.dat est déjà ouvert dans une autre fenêtre Pavix."
wait_loaded
keep_window B

# --- A saves a card: the file is as A read it, no question.
use_window A
type_field 4 "Durand"
click_save
e2e_poll 5 cards_are Pavix.dat "1.4=Durand" || e2e_fail "A's save did not write its card"
has_no_box || e2e_fail "A's save asked a question"
cp Pavix.dat "$E2E_DIR/saved-by-A.dat"

# --- B saves over it: asked; Non leaves A's file byte for byte.
use_window B
type_field 4 "Martin"
click_save
answer_box n
cmp Pavix.dat "$E2E_DIR/saved-by-A.dat" || e2e_fail "Non to the question still wrote over A's cards"
e2e_log "Non: A's card kept"

# --- B saves again, Oui: B's cards replace A's.
click_save
answer_box Return
e2e_poll 5 cards_are Pavix.dat "1.4=Martin" || e2e_fail "Oui to the question did not write B's cards"
e2e_log "Oui: B's cards written"

# --- A's next save asks in turn (Non), and both leave: nothing unsaved in B,
# A asks whether to save and is told Non.
use_window A
type_field 5 "Anne"
click_save
answer_box n
e2e_poll 5 cards_are Pavix.dat "1.4=Martin" || e2e_fail "A's refused save changed the file"
quit_pavix keys n
use_window B
quit_pavix
expect_cards Pavix.dat <<'EOF2'
1.4=Martin
EOF2

# --- One window; the file is put in place from outside.
start_pavix
wait_loaded
# The same bytes written anew, under a new file: no question.
cp Pavix.dat "$E2E_DIR/same.dat"
mv "$E2E_DIR/same.dat" Pavix.dat
type_field 5 "Paul"
click_save
e2e_poll 5 cards_are Pavix.dat "$(printf '1.4=Martin\n1.5=Paul')" || e2e_fail "a save over the same bytes did not write"
has_no_box || e2e_fail "a file rewritten with the same bytes asked a question"

# Other cards from outside: the save asks; Oui writes the window's cards.
empty_cards "$E2E_DIR/other.dat"
put_field 2 4 Externe
mv "$E2E_DIR/other.dat" Pavix.dat
type_field 8 "01 23"
click_save
answer_box Return
e2e_poll 5 cards_are Pavix.dat "$(printf '1.4=Martin\n1.5=Paul\n1.8=01 23')" \
    || e2e_fail "Oui after a replacement from outside did not write the window's cards"
quit_pavix
e2e_log "PASS"
