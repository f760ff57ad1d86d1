# A CUPS scheduler of the test's own (its configuration, spool and socket in
# the test's folder) with a cups-pdf queue "PDF" as the default printer, for
# the printing tests; sourced after e2e_setup. The scheduler and cups-pdf's
# backend run as root: without root the test is skipped (77). Sets
# CUPS_SERVER, and printed_ready, which waits for the printed file and puts
# its path in $printed; the printed files are removed at the end.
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
jobs_done() { [[ -z $(lpstat -o PDF 2>/dev/null) ]]; }
printed_ready() {
    printed=$(printed_file)
    [[ -n $printed ]] && jobs_done && pdftotext "$printed" - >/dev/null 2>&1
}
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
