#!/usr/bin/env bash
# A card deleted and saved comes back from the trash in a later run: delete
# card 2, save, quit; start again, "Édition -> Fiches supprimées...", Enter
# puts the newest card of the trash (the one deleted) into the next empty
# card; a save, and Pavix.dat holds it byte for byte as it was.
source "$(dirname "$0")/lib.sh"
e2e_setup trash_restore "$1"

empty_cards Pavix.dat
put_card 1 - - - Dupont Anne
put_card 2 "Garage du Port" "client, fidèle" amis Ménard Paul "12 rue des Lilas" "44000 Nantes" \
    "06 12 34 56 78" - - - "paul@exemple.fr"
put_card 3 - - - Durand Hélène

trash_dialog_id() { xdotool search --onlyvisible --name '^Fiches supprimées$' 2>/dev/null | head -n1; }
has_trash_dialog() { [[ -n $(trash_dialog_id) ]]; }
has_no_trash_dialog() { [[ -z $(trash_dialog_id) ]]; }
trash_holds() { [[ -f Pavix-corbeille.vcf ]] && grep -q "^N:Ménard;Paul;;;" Pavix-corbeille.vcf; }

start_pavix
wait_loaded
click_list_line 1
click_delete
answer_box Return # "La fiche n'est pas vide. Supprimer la fiche ?"
[[ ! -e Pavix-corbeille.vcf ]] || e2e_fail "the trash was written before the save"
focus_main
xdotool key ctrl+s
e2e_poll 10 trash_holds || e2e_fail "the save put no Ménard Paul into Pavix-corbeille.vcf"
grep -q "^X-PAVIX-FICHE:2" Pavix-corbeille.vcf || e2e_fail "the trash does not say the card was card 2"
expected='1.4=Dupont
1.5=Anne
2.4=Durand
2.5=Hélène'
e2e_poll 10 cards_are Pavix.dat "$expected" || expect_cards Pavix.dat <<<"$expected"
quit_pavix keys

start_pavix
wait_loaded
menu_keys d s
e2e_poll 10 has_trash_dialog || e2e_fail "Édition -> Fiches supprimées... opened no dialog"
xdotool windowfocus --sync "$(trash_dialog_id)"
xdotool key Return # "Remettre", the newest line chosen
e2e_poll 10 has_no_trash_dialog || e2e_fail "Enter did not close \"Fiches supprimées\""
focus_main
xdotool key ctrl+s

empty_cards "$E2E_DIR/expected.dat"
put_card 1 - - - Dupont Anne
put_card 2 - - - Durand Hélène
put_card 3 "Garage du Port" "client, fidèle" amis Ménard Paul "12 rue des Lilas" "44000 Nantes" \
    "06 12 34 56 78" - - - "paul@exemple.fr"
saved_as_expected() { cmp -s Pavix.dat "$E2E_DIR/expected.dat"; }
e2e_poll 10 saved_as_expected || e2e_fail "Pavix.dat does not hold the card put back, byte for byte"
quit_pavix keys
e2e_log "PASS"
