#!/usr/bin/env bash
# A card file written by the older program: a surname cut inside its last
# letter (29 letters and the first byte of "é"), a surname and a town in
# Windows-1252, and a first name with the former, longer one still after it.
# Browsing the cards, a search and closing ask nothing, and the file stays
# byte for byte as it was.
source "$(dirname "$0")/lib.sh"
e2e_setup older_file "$1"

empty_cards Pavix.dat
# Card 1: 29 letters and the first byte of "é" in "Nom" (30 bytes).
put_field 1 4 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xc3'
put_field 1 5 Jean
# Card 2: "François" and "Besançon" in Windows-1252; "Jeannette" shortened to
# "Jean" by a program that left the rest.
put_field 2 4 'Fran\xe7ois'
put_field 2 5 Jeannette 4
put_field 2 7 'Besan\xe7on'
# Card 3: a plain card, for the search.
put_field 3 4 Dupont
cp Pavix.dat before.dat

start_pavix
wait_loaded
# Every card with odd bytes shown, by a click and by the keyboard.
click_list_line 1
xdotool key Down Down Up Up
click_list_line 0
# A search that finds card 3 and shows it.
click_search_box
xdotool type --delay 25 -- "dupont"
xdotool key Return
e2e_poll 10 line_selected 2 || e2e_fail "the search did not show card 3"
cmp Pavix.dat before.dat || e2e_fail "browsing changed Pavix.dat"

# Nothing was edited: quitting asks nothing.
quit_pavix
cmp Pavix.dat before.dat || e2e_fail "Pavix.dat is not as it was"
e2e_log "PASS"
