#!/usr/bin/env bash
# A card file holding one card; Import -> Lire fichier type "vCard" opens the
# file chooser, where the name of a telephone's export is typed; its contacts
# go into the empty cards after card 1 (the one already there is not read
# again), the message says so, the cards are saved, and "Pavix.dat" then holds,
# byte for byte, card 1 and the two cards read.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_setup vcard_import "$1"

empty_cards Pavix.dat
put_card 1 - - - Dupont Jean - - "01 23"
# Card 1 again, then a telephone's vCard 2.1 and an address book's 3.0.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dupont;Jean;;;\r\nTEL:01 23\r\nEND:VCARD\r\n' >contacts.vcf
printf 'BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:S=C3=A9bastien;Ren=C3=A9;;;\r\n' >>contacts.vcf
printf 'TEL;CELL;PREF:06 12 34 56 78\r\nTEL;HOME:01 44 55 66 77\r\nPHOTO;ENCODING=BASE64;JPEG:/9j/4AAQ\r\n SkZJRgAB\r\n\r\nEND:VCARD\r\n' >>contacts.vcf
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mairie\r\nORG:Mairie\r\nADR;TYPE=WORK:;;1 place Neuve;Lyon;;69001;France\r\nEMAIL:mairie@exemple.fr\r\nEND:VCARD\r\n' >>contacts.vcf

start_pavix
wait_loaded

# Import -> Lire fichier type "vCard": the chooser opens in this folder.
menu_keys i v
choose_file "Lire un fichier vCard" contacts.vcf
answer_box Return

# Fichier -> Sauver.
menu_keys f s
imported_saved() { cards_are Pavix.dat "$(dump_cards Pavix.dat)" && dump_cards Pavix.dat | grep -q '^3.1=Mairie$'; }
e2e_poll 5 imported_saved || e2e_fail "the cards read were not saved"
quit_pavix keys

empty_cards expected.dat
put_card 1 - - - Dupont Jean - - "01 23"
put_card 2 - - - Sébastien René - - "06 12 34 56 78" "01 44 55 66 77"
put_card 3 Mairie - - - - "1 place Neuve" "69001 Lyon, France" - - - - mairie@exemple.fr
if ! cmp Pavix.dat expected.dat; then
    dump_cards Pavix.dat
    e2e_fail "Pavix.dat does not hold card 1 and the two cards read, byte for byte"
fi
e2e_log "PASS"
