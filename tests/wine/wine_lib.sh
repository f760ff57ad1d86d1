# Shared by the tests that run the Windows program under Wine on a private X
# server (installer.sh, screenshot.sh), on top of tests/e2e/lib.sh: a fresh
# Wine prefix, French (ANSI code page 1252), with the fonts Windows has and
# Wine lacks.
# Usage, after e2e_setup: wine_setup; then "$wine" PROGRAM.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

# Runs a Windows command and prints its output without the CRs.
wine_run() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }
win_env() { wine_run cmd /c echo "%$1%"; }
unix_path() { wine_run winepath -u "$1"; }

wine_setup()
{
    [[ -x $wine ]] || e2e_fail "$wine is missing (scripts/test-windows.sh installs wine64)"
    # No server left to stop is no failure (the harness runs under set -e).
    trap 'status=$?; "$wineserver" -k 2>/dev/null || true; (exit $status); e2e_cleanup' EXIT

    # The euro sign gets a key of its own too, before Wine reads the key
    # map: the key of "=", which the tests never type (on a function key,
    # Wine gives Qt a function key and no text).
    setxkbmap -print \
        | sed 's|\(xkb_symbols *{ include "[^"]*"\)|\1 replace key <LSGT> { type= "TWO_LEVEL", [ eacute, egrave ] }; replace key <AE12> { type= "TWO_LEVEL", [ EuroSign, plus ] };|' \
        | xkbcomp -w 0 - "$DISPLAY" || e2e_fail "cannot set the key map"

    # Windows' Qt draws text with GDI by default, and under Wine the text of
    # edit boxes drawn that way does not show: FreeType draws it, under Wine
    # only (the shortcut starts Pavix without this). No menu entries or file
    # associations written outside the prefix (winemenubuilder), no offer to
    # install Mono or Gecko.
    export QT_QPA_PLATFORM=windows:fontengine=freetype
    export LC_ALL=fr_FR.UTF-8 WINEDEBUG=-all WINEPREFIX="$E2E_DIR/wine" HOME="$E2E_DIR/home"
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    mkdir -p "$HOME"
    e2e_log "making the Wine prefix"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    "$wineserver" -w
    [[ -f $WINEPREFIX/system.reg ]] || e2e_fail "wineboot made no prefix"
    # Wine has neither Arial nor Times New Roman, which the window asks for;
    # Liberation Sans and Liberation Serif (fonts-liberation2) have their
    # metrics. Wine's own fonts (fonts-wine) give the dialogs' font.
    local font
    for font in "Arial=Liberation Sans" "Times New Roman=Liberation Serif"; do
        wine_run reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /t REG_SZ \
            /d "${font#*=}" /f >/dev/null
    done
}

# Starts the Windows program $1 in the current folder and waits for its
# window (Wine starts slowly on a busy machine). The X window is the client
# area and the menu bar, as on Linux: Wine leaves the frame to a window
# manager, and none runs.
start_pavix_exe()
{
    PAVIX_BIN=$1
    "$wine" "$PAVIX_BIN" >>"$E2E_DIR/pavix.log" 2>&1 &
    PAVIX_PID=$!
    e2e_poll 60 has_main_window || e2e_fail "the window did not appear"
    take_window "$(main_window_id)"
}
