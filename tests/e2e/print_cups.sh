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

if (($(id -u) != 0)); then
    e2e_log "SKIP: cupsd and the cups-pdf backend need root"
    exit 77
fi
for tool in cupsd lpadmin lpstat pdftotext; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -x /usr/lib/cups/backend/cups-pdf ]] || e2e_fail "cups-pdf is missing (printer-driver-cups-pdf)"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[[ -f $ppd ]] || e2e_fail "$ppd is missing (printer-driver-cups-pdf)"

# --- The scheduler ---------------------------------------------------------------
# Filters run as lp: they must reach the spool through the test's folder.
chmod 711 "$E2E_DIR"
cups=$E2E_DIR/cups
mkdir -p "$cups/etc/ppd" "$cups/etc/ssl" "$cups/cache" "$cups/state" "$cups/log" "$cups/spool/tmp"
chmod 755 "$cups" "$cups/etc" "$cups/cache" "$cups/state"
chown root:lp "$cups/spool" "$cups/spool/tmp" "$cups/cache"
chmod 710 "$cups/spool"
chmod 1770 "$cups/spool/tmp"
cat >"$cups/etc/cups-files.conf" <<CONF
ServerRoot $cups/etc
CacheDir $cups/cache
StateDir $cups/state
RequestRoot $cups/spool
TempDir $cups/spool/tmp
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
Printcap $cups/printcap
User lp
Group lp
SystemGroup root
CONF
cat >"$cups/etc/cupsd.conf" <<CONF
Listen $cups/cups.sock
Browsing No
WebInterface No
LogLevel info
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
E2E_PIDS+=($!)
# The program, lpadmin and lpstat all talk to this scheduler only.
export CUPS_SERVER=$cups/cups.sock
scheduler_up() { [[ $(lpstat -r 2>/dev/null) == "scheduler is running" ]]; }
e2e_poll 10 scheduler_up || {
    cat "$cups/log/cupsd.out" "$cups/log/error_log" 2>/dev/null
    e2e_fail "cupsd did not start"
}
# (lpadmin warns that drivers are deprecated: cups-pdf has no other way.)
lpadmin -p PDF -E -v cups-pdf:/ -P "$ppd" 2>"$cups/log/lpadmin.err" || e2e_fail "cannot add the cups-pdf queue"
# cups-pdf takes PostScript: the PDF that Qt sends goes through pdftops.
# Its default renderer leaves the fonts without their Unicode mapping, so
# the printed text could not be read back; cairo's keeps it.
lpadmin -p PDF -o pdftops-renderer-default=pdftocairo || e2e_fail "cannot set the queue's renderer"
lpadmin -d PDF || e2e_fail "cannot make the cups-pdf queue the default"
e2e_log "cupsd up on $CUPS_SERVER, queue PDF"

# cups-pdf writes into the printing user's ~/PDF (or its spool for users
# without a home): the file is found there by its time, and removed after.
home=$(getent passwd "$(id -un)" | cut -d: -f6)
outputs=("$home/PDF" /var/spool/cups-pdf)
[[ -d $home/PDF ]] && made_pdf_folder=0 || made_pdf_folder=1
touch "$E2E_DIR/before-print"
printed_file() { find "${outputs[@]}" -name '*.pdf' -newer "$E2E_DIR/before-print" 2>/dev/null | head -n1; }
printed=
remove_printed()
{
    local file
    while read -r file; do
        rm -f "$file"
    done < <(find "${outputs[@]}" -name '*.pdf' -newer "$E2E_DIR/before-print" 2>/dev/null)
    if ((made_pdf_folder)); then
        rmdir "$home/PDF" 2>/dev/null || true
    fi
}
# On any end, before the scheduler is stopped and the folder removed.
trap 'status=$?; set +e; remove_printed; (exit $status); e2e_cleanup' EXIT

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
jobs_done() { [[ -z $(lpstat -o PDF 2>/dev/null) ]]; }
printed_ready() {
    printed=$(printed_file)
    [[ -n $printed ]] && jobs_done && pdftotext "$printed" - >/dev/null 2>&1
}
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
