#!/usr/bin/env bash
# Two programs started in a folder without "Pavix.dat" both ask whether to
# create it. The first says yes, saves a card and keeps running; the
# second's yes then finds the file there: it reads it, shows its card and
# writes nothing, so the file keeps the first one's card byte for byte.
# Last, "Fichier -> Sauver" as soon as a window appears, before its start-up
# load: no question, and the file as it was.
source "$(dirname "$0")/lib.sh"
e2e_setup create_twice "$1"

box_count() { { xdotool search --onlyvisible --name '^Pavix$' 2>/dev/null || true; } | grep -c .; }
boxes_at_least() { (($(box_count) >= $1)); }
# The message box of program $1.
box_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Pavix$' 2>/dev/null | head -n1; }
has_box_of() { [[ -n $(box_of "$1") ]]; }
has_no_box_of() { [[ -z $(box_of "$1") ]]; }
box_shown() { xdotool search --all --onlyvisible --pid "$1" --name '^Pavix$' 2>/dev/null | grep -qx "$2"; }
# Answers the message box of program $1 with key $2, and waits until that
# box is gone (the program may show its next one at once).
answer_box_of()
{
    e2e_poll 10 has_box_of "$1" || e2e_fail "program $1 shows no message box"
    local box
    box=$(box_of "$1")
    xdotool windowfocus --sync "$box"
    xdotool key --clearmodifiers "$2"
    e2e_poll 10 eval "! box_shown $1 $box" || e2e_fail "the message box of program $1 did not close after $2"
}

# --- Both programs ask.
start_pavix
e2e_poll 10 boxes_at_least 1 || e2e_fail "the first program did not ask to create the file"
keep_window A
start_pavix
move_window $((MENU_HEIGHT + CLIENT_HEIGHT + 20))
e2e_poll 10 boxes_at_least 2 || e2e_fail "the second program did not ask to create the file"
keep_window B
[[ ! -e Pavix.dat ]] || e2e_fail "a file was made before any answer"

# --- The first creates the file and saves a card.
use_window A
answer_box_of "$PAVIX_PID" Return
wait_loaded
keep_window A
type_field 4 "Dupont"
click_save
e2e_poll 5 cards_are Pavix.dat "1.4=Dupont" || e2e_fail "the first program's save did not write its card"
cp Pavix.dat "$E2E_DIR/saved-by-A.dat"
# The save kept what it replaced: the file as created, 999 empty cards.
expect_cards Pavix.bak </dev/null
cp Pavix.bak "$E2E_DIR/backup-by-A.bak"

# --- The second's yes reads that file: the indicator turns green, the file
# keeps its bytes, and a card added there is saved beside Dupont, without a
# question: the second window holds the first one's card.
use_window B
answer_box_of "$PAVIX_PID" Return
answer_box_of "$PAVIX_PID" Return # "Pavix.dat est déjà ouvert dans une autre fenêtre Pavix."
wait_loaded
keep_window B
cmp Pavix.dat "$E2E_DIR/saved-by-A.dat" || e2e_fail "the second program's yes wrote over the file"
cmp Pavix.bak "$E2E_DIR/backup-by-A.bak" || e2e_fail "the second program's yes wrote a backup"
e2e_log "second yes: the file kept byte for byte"
type_field 5 "Jean"
click_save
e2e_poll 5 cards_are Pavix.dat "$(printf '1.4=Dupont\n1.5=Jean')" \
    || e2e_fail "the second window did not hold the first one's card"
has_no_box_of "$PAVIX_PID" || e2e_fail "the second window's save asked a question"
expect_cards Pavix.bak <<'EOF2'
1.4=Dupont
EOF2
quit_pavix
use_window A
quit_pavix

# --- "Sauver" at once, before the start-up load: nothing asked, nothing
# written (the file would be written anew, under a new inode, by a save).
cp Pavix.dat "$E2E_DIR/before-early-save.dat"
inode=$(stat -c %i Pavix.dat)
start_pavix
menu_keys f s
wait_loaded
has_no_box || e2e_fail "Sauver before the start-up load asked a question"
cmp Pavix.dat "$E2E_DIR/before-early-save.dat" || e2e_fail "Sauver before the start-up load changed the file"
e2e_log "early save: file inode $inode, now $(stat -c %i Pavix.dat)"
quit_pavix
e2e_log "PASS"
