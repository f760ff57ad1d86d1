#!/usr/bin/env bash
# Labels through a real print system, with the keyboard: Fichier ->
# Étiquettes et enveloppes..., the first time's choices (Avery L7160, every
# card with an address, the directory's order, from label 1), Return on
# "Imprimer..." and on the print dialog prints to a cups-pdf queue of the
# test's own scheduler; Alt+P writes "Pavix-etiquettes.pdf". The printed PDF
# must hold the same blocks as that file, La Poste's way, each word within
# 0.5 mm of where the file has it. Needs root, as CI has (77 otherwise).
source "$(dirname "$0")/lib.sh"
e2e_setup print_labels_cups "$1"

source "$(dirname "$0")/cups_lib.sh"

# --- The cards -------------------------------------------------------------------
empty_cards Pavix.dat
put_field 1 4 Martin
put_field 1 5 Paul
put_field 1 6 "12, rue de la Paix"
put_field 1 7 "75011 Paris, France"
put_field 2 4 Lafleur
put_field 2 5 Griffith
put_field 2 6 "1 rue Haute"
put_field 2 7 "F-62000 Arras"
put_field 4 1 "Office des affaires"
put_field 4 6 "Rue Haute 5"
put_field 4 7 "1000 Bruxelles, Belgique"
put_field 6 4 Zed
put_field 6 8 "01 02 03 04 05"
blocks='Griffith LAFLEUR
1 rue Haute
62000 ARRAS
Paul MARTIN
12 rue de la Paix
75011 PARIS
Office des affaires
Rue Haute 5
1000 BRUXELLES
BELGIQUE'

start_pavix
wait_loaded

dialog_id() { xdotool search --onlyvisible --name '^Étiquettes et enveloppes$' 2>/dev/null | head -n1; }
has_dialog() { [[ -n $(dialog_id) ]]; }
has_no_dialog() { [[ -z $(dialog_id) ]]; }
print_id() { xdotool search --onlyvisible --name '^Imprimer$' 2>/dev/null | head -n1; }
has_print() { [[ -n $(print_id) ]]; }
has_no_print() { [[ -z $(print_id) ]]; }
open_dialog()
{
    menu_keys f v
    e2e_poll 10 has_dialog || e2e_fail "Fichier -> Étiquettes et enveloppes... opened no dialog"
    xdotool windowfocus --sync "$(dialog_id)"
}

# Return on the dialog: its default button, "Imprimer...", opens the print
# dialog; Return there prints.
open_dialog
xdotool key --clearmodifiers Return
e2e_poll 10 has_print || e2e_fail "no print dialog appeared"
xdotool windowfocus --sync "$(print_id)"
xdotool key --clearmodifiers Return
e2e_poll 10 has_no_print || e2e_fail "the print dialog did not close on Return"
e2e_poll 60 printed_ready || {
    tail -n 30 "$cups/log/error_log"
    e2e_fail "cups-pdf made no PDF"
}
e2e_log "printed to $printed"
cp "$printed" printed.pdf

# Alt+P: the PDF beside the card file, and the box that says so.
xdotool windowfocus --sync "$(dialog_id)"
xdotool key --clearmodifiers alt+p
answer_box Return
[[ -f Pavix-etiquettes.pdf ]] || e2e_fail "the dialog made no Pavix-etiquettes.pdf"
# Escape closes the dialog.
xdotool windowfocus --sync "$(dialog_id)"
xdotool key --clearmodifiers Escape
e2e_poll 10 has_no_dialog || e2e_fail "Escape did not close the dialog"
quit_pavix

block_lines()
{
    pdftotext -raw -enc UTF-8 "$1" - | tr -d '\000-\010\013-\037' | grep -v -e '^\s*$'
}
for pdf in Pavix-etiquettes.pdf printed.pdf; do
    if ! diff -u <(printf '%s\n' "$blocks") <(block_lines "$pdf") >"$E2E_DIR/$pdf.diff"; then
        cat "$E2E_DIR/$pdf.diff"
        e2e_fail "$pdf does not hold the blocks in order (- expected, + found)"
    fi
done
pdfinfo printed.pdf | grep -q "^Pages: *1$" || e2e_fail "the printed PDF is not one page"
# Each word where the file has it. pdftotext puts a word's top at its font's
# ascent, which the conversions to PostScript and back change (the printed
# font is cairo's copy): the words are compared by their left and by the
# middle of their boxes, within 0.5 mm.
"$E2E_PYTHON" - Pavix-etiquettes.pdf printed.pdf <<'PY' || e2e_fail "the printed labels stand elsewhere than the PDF's"
import re, subprocess, sys
def words(path):
    html = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", path, "-"], check=True,
                          capture_output=True, text=True).stdout
    found = re.findall(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>', html)
    return [(text, float(x), (float(top) + float(bottom)) / 2) for x, top, bottom, text in found]
made, printed = words(sys.argv[1]), words(sys.argv[2])
if [w[0] for w in made] != [w[0] for w in printed]:
    sys.exit("not the same words: %s / %s" % (made, printed))
mm = 72 / 25.4
far = [(a, b) for a, b in zip(made, printed) if abs(a[1] - b[1]) > 0.5 * mm or abs(a[2] - b[2]) > 0.5 * mm]
if far:
    sys.exit("moved: %s" % far)
print("%d words in place" % len(made))
PY
e2e_log "PASS"
