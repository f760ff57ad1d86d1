#!/usr/bin/env bash
# Printing through a real print system: a CUPS scheduler of the test's own
# (its configuration, spool and socket in the test's folder) with a cups-pdf
# queue as the default printer. Fichier -> Imprimer... opens the print
# dialog, Return prints to that queue; cups-pdf's PDF is read back with
# pdftotext and must hold the cards in French order, as "Pavix.pdf" from
# Export -> Sauver vers fichier type "PDF" holds them.
# The scheduler and cups-pdf's backend run as root: the test needs root, as
# CI has (77, skipped, otherwise).
source "$(dirname "$0")/lib.sh"
e2e_setup print_cups "$1"

source "$(dirname "$0")/cups_lib.sh"

# --- The cards -------------------------------------------------------------------
empty_cards Pavix.dat
# Card 1: Zola Émile, a number; card 2: Dupont Jean, a mail; card 4: a
# designation alone and a town; card 6: émile, lower case, no first name.
put_field 1 4 Zola
put_field 1 5 Émile
put_field 1 8 "01 23 45 67 89"
put_field 2 4 Dupont
put_field 2 5 Jean
put_field 2 12 j.dupont@exemple.fr
put_field 4 1 Boulangerie
put_field 4 7 "Arras, France"
put_field 6 4 émile
cards='Boulangerie
Arras, France
Dupont Jean
Mail 1 : j.dupont@exemple.fr
émile
Zola Émile
Tél. 1 : 01 23 45 67 89'

start_pavix
wait_loaded

# The directory to "Pavix.pdf" first: Export -> Sauver vers fichier type "PDF".
menu_keys e p
answer_box Return
[[ -f Pavix.pdf ]] || e2e_fail "the export made no Pavix.pdf"

# Fichier -> Imprimer..., and Return on the dialog: its default button prints
# to the default printer.
dialog_id() { xdotool search --onlyvisible --name '^Imprimer$' 2>/dev/null | head -n1; }
has_dialog() { [[ -n $(dialog_id) ]]; }
has_no_dialog() { [[ -z $(dialog_id) ]]; }
menu_keys f i
e2e_poll 10 has_dialog || e2e_fail "no print dialog appeared"
xdotool windowfocus --sync "$(dialog_id)"
xdotool key --clearmodifiers Return
e2e_poll 10 has_no_dialog || e2e_fail "the print dialog did not close on Return"

# The job through the filters and the backend; then the file.
e2e_poll 60 printed_ready || {
    tail -n 30 "$cups/log/error_log"
    e2e_fail "cups-pdf made no PDF"
}
e2e_log "printed to $printed"
cp "$printed" printed.pdf

quit_pavix

# The cards of each, without the heading's and foot's lines, in order. The
# printed file's text may carry control characters that the conversions to
# PostScript and back leave between lines: they are no part of the text.
card_lines()
{
    pdftotext -raw -enc UTF-8 "$1" - | tr -d '\000-\010\013-\037' \
        | grep -v -e '^Pavix — Répertoire' -e '^Page ' -e '^\s*$'
}
for pdf in Pavix.pdf printed.pdf; do
    if ! diff -u <(printf '%s\n' "$cards") <(card_lines "$pdf") >"$E2E_DIR/$pdf.diff"; then
        cat "$E2E_DIR/$pdf.diff"
        e2e_fail "$pdf does not hold the cards in order (- expected, + found)"
    fi
    text=$(pdftotext -enc UTF-8 "$pdf" -)
    [[ $text == *"Pavix — Répertoire"* ]] || e2e_fail "$pdf has no heading"
    [[ $text == *"Page 1 / 1"* ]] || e2e_fail "$pdf has no \"Page 1 / 1\""
done
pdfinfo printed.pdf | grep -q '^Pages: *1$' || e2e_fail "the printed PDF is not one page"
e2e_log "PASS"
