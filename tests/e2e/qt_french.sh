#!/usr/bin/env bash
# Qt's own texts are French whatever the user's locale: under an English
# locale, a right click in the "Prénom" box opens Qt's edit menu, and the
# key "l" picks its French item "Co&ller" (in English, "l" is no item's
# access key: "&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete",
# "Select All"). The surname copied there with Ctrl+C is pasted, saved, and
# found in "Pavix.dat" at card 1, fields 4 and 5.
source "$(dirname "$0")/lib.sh"
e2e_setup qt_french "$1"

locale -a | grep -qix en_us.utf8 || e2e_fail "the en_US.UTF-8 locale is missing (scripts/install-deps.sh generates it)"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
unset LANGUAGE

start_pavix
answer_box Return
e2e_poll 5 test -f Pavix.dat || e2e_fail "Yes to the creation question made no Pavix.dat"
wait_loaded

type_field 4 "Durand"
xdotool key ctrl+a ctrl+c

# The menu is a window of its own, open where the pointer is; "l" closes it
# only if it is an item's access key.
context_menu_pick "$(field_box 5)" l

click_save
both_saved() { cards_are Pavix.dat $'1.4=Durand\n1.5=Durand'; }
e2e_poll 5 both_saved || true
quit_pavix
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
1.5=Durand
EOF2
e2e_log "PASS"
