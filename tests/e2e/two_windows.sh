#!/usr/bin/env bash
# Two windows on one card file, the real program started twice in the same
# folder: the second is told at start-up that the first has the file open.
# Each saves; the save that would write over the other's card asks first:
# Non leaves the file byte for byte as the other window saved it, Oui writes
# this window's cards. Then a file put in place from outside while a window
# is open (as a sync tool does): a save asks, while a file rewritten with
# the same bytes asks nothing. Last, another program holds the save lock (as
# a window saving on a very slow disk does): the save writes nothing and
# offers to try again; once the lock is let go it saves.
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

# Another program holds the save's lock, byte 1 of the lock file, with an
# open-file-description lock as a window's save does.
python3 - "$E2E_DIR/holding" <<'EOF2' &
import fcntl, os, struct, sys, time
fd = os.open(".Pavix.dat.lock", os.O_RDWR)
# struct flock: l_type, l_whence, l_start, l_len, l_pid
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 1, 1, 0))
open(sys.argv[1], "w").close()
time.sleep(60)
EOF2
holder=$!
e2e_poll 5 test -f "$E2E_DIR/holding" || e2e_fail "the lock holder did not take the lock"
cp Pavix.dat "$E2E_DIR/before-busy.dat"
type_field 9 "04 05"
click_save
# "Pavix.dat est en cours d'enregistrement par une autre fenêtre."; Escape
# is "Annuler": nothing written.
answer_box Escape
cmp Pavix.dat "$E2E_DIR/before-busy.dat" || e2e_fail "a save without the lock wrote the file"
kill "$holder"
wait "$holder" 2>/dev/null || true
click_save
e2e_poll 5 cards_are Pavix.dat "$(printf '1.4=Martin\n1.5=Paul\n1.8=01 23\n1.9=04 05')" \
    || e2e_fail "the save once the lock was let go did not write the window's cards"
has_no_box || e2e_fail "the save once the lock was let go asked a question"
e2e_log "another program's save lock: nothing written, then saved"
quit_pavix
e2e_log "PASS"
