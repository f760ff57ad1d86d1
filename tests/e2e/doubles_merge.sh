#!/usr/bin/env bash
# An address book's export brings a card already there under another
# spelling: the import's message says one card read looks like a card there;
# Édition -> Fiches en double (Ctrl+Maj+D) lists the pair, Return opens its
# merge and Return merges it into the lower-numbered card; saved, "Pavix.dat"
# then holds, byte for byte, the merged card, the other one empty and the
# card read that is no double.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_setup doubles_merge "$1"

empty_cards Pavix.dat
put_card 1 - - - Ménard Paul - - "06 12 34 56 78"
put_card 2 - - - Dupont Anne
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:MENARD;Paul;;;\r\nTEL;TYPE=CELL:+33 6 12 34 56 78\r\nEMAIL:paul@exemple.fr\r\nEND:VCARD\r\n' >contacts.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Neuf;Nina;;;\r\nEND:VCARD\r\n' >>contacts.vcf

start_pavix
wait_loaded

menu_keys i v
choose_file "Lire un fichier vCard" contacts.vcf
answer_box Return

# The doubles, then the merge of the pair on the first line.
has_doubles() { [[ -n $(window_named 'Fiches en double') ]]; }
has_no_doubles() { [[ -z $(window_named 'Fiches en double') ]]; }
has_merge() { [[ -n $(window_named 'Fusionner les fiches 1 et 3') ]]; }
has_no_merge() { [[ -z $(window_named 'Fusionner les fiches 1 et 3') ]]; }
focus_main
xdotool key --clearmodifiers ctrl+shift+d
e2e_poll 10 has_doubles || e2e_fail "Ctrl+Maj+D opened no list of doubles"
xdotool windowfocus --sync "$(window_named 'Fiches en double')"
xdotool key Return
e2e_poll 10 has_merge || e2e_fail "Return opened no merge of cards 1 and 3"
xdotool windowfocus --sync "$(window_named 'Fusionner les fiches 1 et 3')"
xdotool key Return
e2e_poll 10 has_no_merge || e2e_fail "Return did not merge"
xdotool windowfocus --sync "$(window_named 'Fiches en double')"
xdotool key Escape
e2e_poll 10 has_no_doubles || e2e_fail "Escape did not close the doubles"

menu_keys f s
merged_saved() { dump_cards Pavix.dat | grep -q '^1.12=paul@exemple.fr$'; }
e2e_poll 5 merged_saved || e2e_fail "the merged card was not saved"
quit_pavix keys

empty_cards expected.dat
put_card 1 - - - Ménard Paul - - "06 12 34 56 78" - - - paul@exemple.fr
put_card 2 - - - Dupont Anne
put_card 4 - - - Neuf Nina
if ! cmp Pavix.dat expected.dat; then
    dump_cards Pavix.dat
    e2e_fail "Pavix.dat does not hold the merged card, card 3 empty and the card read"
fi
e2e_log "PASS"
