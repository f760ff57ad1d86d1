#!/usr/bin/env bash
# A card file of nearly full cards (accents, emoji, characters to escape,
# line breaks and bytes that are not UTF-8, characters cut by a field's room)
# is loaded; a comment is typed into card 1 and the cards are saved; then
# Export -> Sauver vers fichier type "vCard" writes "Pavix.vcf". An
# independent reader, Debian's python3-vobject, must read every field of
# every card that is not empty back from it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_setup vcard_export "$1"

cards="$E2E_PYTHON $here/vcard_cards.py"
"$E2E_PYTHON" -c 'import vobject' 2>/dev/null || e2e_fail "vobject is missing (scripts/install-deps.sh installs it)"
$cards make Pavix.dat || e2e_fail "cannot write the card file"

start_pavix
e2e_poll 10 data_indicator_green || e2e_fail "the card file was not loaded"
has_no_box || e2e_fail "a message box appeared while loading"

# Card 1 is current; its comment is empty.
typed="Tapé; oui, non\\ok"
type_field 2 "$typed"
# Fichier -> Sauver, so that the card file holds what the export writes.
menu_keys f s
# (grep reads to the end: with -q it would stop early and fail the pipe.)
typed_saved() { dump_cards Pavix.dat | grep -xF "1.2=$typed" >/dev/null; }
e2e_poll 5 typed_saved || e2e_fail "the typed comment was not saved"

# Export -> Sauver vers fichier type "vCard", then OK on the completion box.
menu_keys e v
answer_box Return
[[ -f Pavix.vcf ]] || e2e_fail "the export made no Pavix.vcf"
quit_pavix keys

$cards check Pavix.dat Pavix.vcf || e2e_fail "Pavix.vcf does not give back the cards"
# The typed comment, escaped in the file, comes back as typed.
"$E2E_PYTHON" - "$typed" <<'PY' || e2e_fail "card 1's comment did not come back as typed"
import sys, vobject
first = next(vobject.readComponents(open('Pavix.vcf', encoding='utf-8').read()))
sys.exit(0 if first.note.value == sys.argv[1] else 1)
PY
e2e_log "PASS"
