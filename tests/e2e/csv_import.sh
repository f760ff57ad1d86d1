#!/usr/bin/env bash
# A card file holding one card; Import -> Lire fichier type "CSV" opens the
# file chooser, where the name of a Google Contacts export is typed; the
# preview "Lire un fichier CSV — aperçu" shows what will be read and Return
# reads it: the contacts go into the empty cards after card 1 (the one
# already there is not read again), the message says so, the cards are
# saved, and "Pavix.dat" then holds, byte for byte, card 1 and the cards read.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_setup csv_import "$1"

empty_cards Pavix.dat
put_card 1 - - - Dupont Jean - - "01 23"
# Google Contacts' export: a header, " ::: " between several values, a
# quoted address over three lines.
{
    printf 'First Name,Middle Name,Last Name,Organization Name,Notes,Labels,E-mail 1 - Label,E-mail 1 - Value,'
    printf 'Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Formatted,'
    printf 'Address 1 - Street,Address 1 - City,Address 1 - Postal Code,Address 1 - Country\r\n'
    printf 'Jean,,Dupont,,,* myContacts,,,,01 23,,,,,,,\r\n'
    printf 'Léa,Marie,Rey,,Voisine,* myContacts ::: Famille,Home,lea@exemple.fr ::: lea.rey@exemple.org,'
    printf 'Home,01 44 55 66 77,Mobile,06 12 34 56 78,"12 rue Haute\n75011 Paris\nFrance",12 rue Haute,Paris,75011,France\r\n'
    printf ',,,Mairie de Sète,,* myContacts,,,Work,04 67 00 00 00,,,,,Sète,34200,\r\n'
} >google.csv

start_pavix
wait_loaded

# Import -> Lire fichier type "CSV": the chooser opens in this folder.
menu_keys i l
choose_file "Lire un fichier CSV" google.csv

# The preview, then Return on "&Lire".
preview_id() { xdotool search --onlyvisible --name '^Lire un fichier CSV — aperçu$' 2>/dev/null | head -n1; }
has_preview() { [[ -n $(preview_id) ]]; }
has_no_preview() { [[ -z $(preview_id) ]]; }
e2e_poll 10 has_preview || e2e_fail "the preview did not open"
xdotool windowfocus --sync "$(preview_id)"
xdotool key Return
e2e_poll 10 has_no_preview || e2e_fail "the preview did not close on Return"
answer_box Return

# Fichier -> Sauver.
menu_keys f s
imported_saved() { cards_are Pavix.dat "$(dump_cards Pavix.dat)" && dump_cards Pavix.dat | grep -q '^3.1=Mairie de Sète$'; }
e2e_poll 5 imported_saved || e2e_fail "the cards read were not saved"
quit_pavix keys

empty_cards expected.dat
put_card 1 - - - Dupont Jean - - "01 23"
put_card 2 - Voisine Famille Rey "Léa Marie" "12 rue Haute" "75011 Paris, France" "06 12 34 56 78" \
    "01 44 55 66 77" - - lea@exemple.fr lea.rey@exemple.org
put_card 3 "Mairie de Sète" - - - - - "34200 Sète" "04 67 00 00 00"
if ! cmp Pavix.dat expected.dat; then
    dump_cards Pavix.dat
    e2e_fail "Pavix.dat does not hold card 1 and the two cards read, byte for byte"
fi
e2e_log "PASS"
