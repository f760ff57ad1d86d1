#!/usr/bin/env bash
# Pavix as a screen reader hears it: the real program on the accessibility
# bus, read through pyatspi (screen_reader.py) while xdotool drives it.
# First run, in an empty folder: the creation is declined; every control is
# named, the counters, the clock and the date line read as shown, the Data
# indicator says the file is not loaded and the empty lines say so. Two cards
# are typed and saved from the menu.
# Second run: the file is loaded and the indicator says so; a search hit
# names the field found; a click on a line selects it and puts the focus in
# the Nom box; a copy, a paste and a move are announced on the bus; every
# tool button tells its key.
source "$(dirname "$0")/lib.sh"
e2e_setup screen_reader "$1"
e2e_start_a11y_bus

reader() { "$E2E_PYTHON" "$E2E_LIB/screen_reader.py" "$PAVIX_PID" "$@"; }
check() { reader check "$1" || e2e_fail "the window does not read as expected: $1"; }

# The listener's lines: type|role|name|detail1|detail.
heard() { grep -q -- "$1" "$E2E_DIR/events.log"; }
expect_heard()
{
    e2e_poll 10 heard "$1" || {
        tail -n 30 "$E2E_DIR/events.log"
        e2e_fail "not announced on the bus: $2"
    }
}

# --- First run -----------------------------------------------------------------
start_pavix
e2e_log "creation question, declined"
answer_box Escape
check declined

# Card 3: Dupont Anne, with a telephone; card 5: only a designation. A run
# without a data file works on an empty table; Fichier -> Sauver creates it.
# The list is measured on the selection of line 0, as start-up leaves it.
measure_list
click_list_line 2
type_field 4 "Dupont"
type_field 5 "Anne"
type_field 8 "0123456789"
click_list_line 4
type_field 1 "Boulangerie"
menu_keys f s
e2e_poll 5 test -f Pavix.dat || e2e_fail "Fichier -> Sauver made no Pavix.dat"
quit_pavix

# --- Second run ----------------------------------------------------------------
start_pavix
wait_loaded
check loaded

# Started as the process itself, not through reader(), so that its PID is
# the listener's and the clean-up ends it.
"$E2E_PYTHON" "$E2E_LIB/screen_reader.py" "$PAVIX_PID" watch >"$E2E_DIR/events.log" 2>&1 &
E2E_PIDS+=($!)
e2e_poll 10 heard '^watching' || e2e_fail "the listener did not start"

e2e_log "search for part of the telephone number"
click_search_box
xdotool type --delay 25 "0123"
xdotool key Return
check found
expect_heard '^object:property-change:accessible-name|label|Tel1|' "the name of the field found"
expect_heard '^object:text-changed:insert|text|Nom|' "the Nom box showing the card found"

e2e_log "click on line 5"
click_list_line 4
check clicked

e2e_log "copy card 5, paste it into card 2"
click_copy
check copied
expect_heard '^object:state-changed:checked|check box|Copie en mémoire|1|' "the copy tick checked"
expect_heard '^object:state-changed:enabled|push button|Coller|1|' "Coller enabled"
click_list_line 1
click_paste
check pasted
expect_heard '^object:text-changed:insert|text|Désignation|' "the pasted designation"
expect_heard '^object:state-changed:enabled|push button|Coller|0|' "Coller greyed again"

e2e_log "move card 2 down: the whole list is rewritten"
click_move_down
check moved

# Each enabled tool button tells its key (the copy step checked "Coller"
# while it was enabled). The "Es" key is the key of the button beside the
# telephone box that has the focus: none in the search box, that of
# "Es Téléphone 2" once the keyboard has brought the focus there (the next
# card, then Tab from Nom to Téléphone 2).
e2e_log "the keys of the buttons"
click_search_box
check keys
focus_main
xdotool key --delay 60 ctrl+Next Tab Tab Tab Tab Tab
check "keys in Téléphone 2"

# Saved with the diskette button: the right panel flashes while the file is
# written, and the program takes no key until the flash is over.
click_save
saved() { cards_are Pavix.dat "$(printf '%s\n' 2.4=Dupont 2.5=Anne 2.8=0123456789 3.1=Boulangerie 5.1=Boulangerie)"; }
e2e_poll 10 saved || e2e_fail "the save did not write the moved and pasted cards"
flash_over() { [[ $(control_pixel Panel2 430 245) == "#86A7B0" ]]; }
e2e_poll 10 flash_over || e2e_fail "the right panel kept the colour of the save"
quit_pavix
e2e_log "PASS"
