#!/usr/bin/env bash
# Export -> Fiche en code QR... on card 2: the code on the screen, taken as
# a telephone's camera would see it (a picture of the whole screen), and the
# picture "Enregistrer l'image" writes (Pavix-fiche-2.png) are both read by a
# real decoder (zbarimg), then by Pavix's own vCard reader: card 2's fields.
# Escape closes the dialog.
# usage: qr_code.sh PAVIX VCARD_TOOL
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_setup qr_code "$1"
vcard_tool=$(readlink -f "$2")
command -v zbarimg >/dev/null || e2e_fail "zbarimg is missing (scripts/install-deps.sh installs zbar-tools)"

fields=("Plomberie Martin" "clés sous le pot; sonner" "Artisans" "Martin" "Hélène" "12 rue des Lilas"
    "45000 Orléans France" "02 38 11 22 33" "06 12 34 56 78" - - "helene@exemple.fr" -)
empty_cards Pavix.dat
put_card 1 - - - "Arnaud"
put_card 2 "${fields[@]}"

start_pavix
e2e_poll 10 data_indicator_green || e2e_fail "the card file was not loaded"
measure_list
click_list_line 1
e2e_poll 5 line_selected 1 || e2e_fail "card 2 is not selected"

dialog_id() { xdotool search --onlyvisible --name '^Fiche 2 en code QR$' 2>/dev/null | head -n1; }
has_dialog() { [[ -n $(dialog_id) ]]; }
no_dialog() { [[ -z $(dialog_id) ]]; }
menu_keys e q
e2e_poll 10 has_dialog || e2e_fail "no dialog \"Fiche 2 en code QR\""

# What the screen shows, read as a camera reads it.
screen_reads() { import -window root "$E2E_DIR/screen.png" && zbarimg --quiet --raw -Sbinary "$E2E_DIR/screen.png" >screen.vcf; }
e2e_poll 10 screen_reads || e2e_fail "zbarimg finds no code on the screen"

xdotool windowfocus --sync "$(dialog_id)"
xdotool key --clearmodifiers alt+e
answer_box Return
[[ -f Pavix-fiche-2.png ]] || e2e_fail "Enregistrer l'image wrote no Pavix-fiche-2.png"
xdotool windowfocus --sync "$(dialog_id)"
xdotool key --clearmodifiers Escape
e2e_poll 10 no_dialog || e2e_fail "Escape did not close the dialog"
quit_pavix keys

zbarimg --quiet --raw -Sbinary Pavix-fiche-2.png >file.vcf || e2e_fail "zbarimg reads no code in Pavix-fiche-2.png"
cmp screen.vcf file.vcf || e2e_fail "the screen and the picture hold different codes"
"$vcard_tool" read file.vcf >read.jsonl || e2e_fail "Pavix's reader does not read the code's vCard"
"$E2E_PYTHON" - "${fields[@]}" <<'PY' || e2e_fail "the code does not give back card 2"
import json, sys
want = ['' if f == '-' else f for f in sys.argv[1:]]
got = [json.loads(line) for line in open('read.jsonl', encoding='utf-8')]
if got != [want]:
    print('read', got, 'card', want)
    sys.exit(1)
PY
e2e_log "PASS"
