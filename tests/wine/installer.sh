#!/usr/bin/env bash
# The Windows installer for real, under Wine, on a private X server.
# Usage: tests/wine/installer.sh Pavix-<version>-setup.exe
# In a fresh Wine prefix (fr-FR, ANSI code page 1252; Liberation Sans and
# Liberation Serif standing in for Arial and Times New Roman, as Windows has
# those):
# 1. the installer run silently (/S): the program's folder under the user's
#    local programs folder, the entry of Applications et fonctionnalités
#    (name, version, publisher, icon, uninstaller), the Start-menu shortcut,
#    its target and its working folder, the user's Documents; the
#    Start-menu entry "Guide de Pavix" and the user guide it opens, a text
#    file for Notepad (UTF-8 with its mark, CR LF);
# 2. the installed pavix.exe started as the shortcut starts it: the creation
#    question answered Oui, a card typed (accented letters, the euro sign,
#    and a paste through Qt's French context menu), saved from the menu,
#    exported to CSV, typed again and quit answering Non to the question;
#    "Pavix.dat" byte for byte as the Linux program writes it, "Pavix.csv"
#    in Windows-1252;
# 3. the uninstaller run silently: nothing of the program left, in the
#    prefix's files or its registry (the guide and its entry included), and
#    the card files still there.
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/lib.sh"
setup=$(readlink -f "${1:?usage: $0 SETUP.EXE}")
[[ -f $setup ]] || e2e_fail "no installer at $1"
source "$here/wine_lib.sh"
e2e_setup installer "$wine"
wine_setup
run() { wine_run "$@"; }

# --- 1. Install ------------------------------------------------------------------
e2e_log "installing silently: $(basename "$setup")"
"$wine" "$setup" /S >/dev/null 2>&1 || e2e_fail "the installer failed"
"$wineserver" -w
install_win="$(win_env LOCALAPPDATA)\\Programs\\Pavix"
install_dir=$(unix_path "$install_win")
for file in pavix.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6PrintSupport.dll libqrencode.dll libstdc++-6.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll translations/qtbase_fr.qm; do
    [[ -f $install_dir/$file ]] || e2e_fail "$file is not in $install_win"
done

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pavix'
entry=$(run reg query "$key") || e2e_fail "no uninstall entry $key"
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$entry"; }
version=$(basename "$setup" | sed -n 's/^Pavix-\(.*\)-setup\.exe$/\1/p')
[[ $(value DisplayName) == Pavix ]] || e2e_fail "uninstall entry: DisplayName $(value DisplayName)"
[[ $(value DisplayVersion) == "$version" ]] || e2e_fail "uninstall entry: DisplayVersion $(value DisplayVersion)"
[[ $(value Publisher) == Ostrevan ]] || e2e_fail "uninstall entry: Publisher $(value Publisher)"
[[ $(value DisplayIcon) == "$install_win\\pavix.exe,0" ]] || e2e_fail "uninstall entry: DisplayIcon $(value DisplayIcon)"
[[ $(value UninstallString) == "\"$install_win\\uninstall.exe\"" ]] \
    || e2e_fail "uninstall entry: UninstallString $(value UninstallString)"

shortcut="$(unix_path "$(win_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")/Pavix.lnk"
[[ -f $shortcut ]] || e2e_fail "no Start-menu shortcut $shortcut"
read_link() { "$E2E_PYTHON" "$here/read_lnk.py" "$1" "$2"; }
target=$(read_link "$shortcut" target)
folder=$(read_link "$shortcut" folder)
documents=$(run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal \
    | sed -n 's/^ *Personal *REG_SZ *//p')
[[ ${target,,} == "${install_win,,}\\pavix.exe" ]] || e2e_fail "the shortcut starts $target"
[[ -n $documents && ${folder,,} == "${documents,,}" ]] \
    || e2e_fail "the shortcut starts in '$folder', not in Documents ('$documents')"
e2e_log "installed in $install_win; shortcut to $target, in $folder"

# The user guide beside it in the Start menu: docs/guide-utilisateur.md as
# text, without its picture, that Notepad reads as UTF-8 on every Windows.
guide_link="$(dirname "$shortcut")/Guide de Pavix.lnk"
[[ -f $guide_link ]] || e2e_fail "no Start-menu entry $guide_link"
guide_target=$(read_link "$guide_link" target)
[[ ${guide_target,,} == "${install_win,,}\\guide de pavix.txt" ]] || e2e_fail "Guide de Pavix opens $guide_target"
guide="$install_dir/Guide de Pavix.txt"
[[ -f $guide ]] || e2e_fail "the guide is not in $install_win"
[[ $(head -c 3 "$guide" | od -An -tx1 | tr -d ' ') == efbbbf ]] || e2e_fail "the guide has no UTF-8 mark"
! grep -qv $'\r$' "$guide" || e2e_fail "the guide has lines without CR LF"
diff <(tail -c +4 "$guide" | tr -d '\r') <(grep -v '^!\[' "$here/../../docs/guide-utilisateur.md") >/dev/null \
    || e2e_fail "the guide is not docs/guide-utilisateur.md"
e2e_log "Guide de Pavix opens $guide_target"

# --- 2. Use ----------------------------------------------------------------------
cd "$(unix_path "$folder")"
[[ ! -e Pavix.dat ]] || e2e_fail "Pavix.dat is there before the first start"
start_pavix_exe "$install_dir/pavix.exe"
answer_box Return
e2e_poll 10 test -f Pavix.dat || e2e_fail "Oui to the creation question made no Pavix.dat"
wait_loaded

type_field 1 "Café des Arts"
type_field 2 "Acompte 20 €"
type_field 4 "Durand"
type_field 5 "Hélène"
# Qt's own edit menu, in French: "l" picks "Co&ller" (English has no such
# access key), which pastes the surname copied from field 4 into field 3.
click_control "$(field_box 4)"
xdotool key ctrl+a ctrl+c
context_menu_pick "$(field_box 3)" l

# The data file a Linux Pavix writes for that card: 999 cards of 443 bytes,
# each field a length byte and its UTF-8 bytes, the rest zero.
expected=$E2E_DIR/expected.dat
empty_cards "$expected"
put_card 1 "Café des Arts" "Acompte 20 €" "Durand" "Durand" "Hélène"

# Fichier -> Sauver
menu_keys f s
e2e_poll 10 cmp -s Pavix.dat "$expected" || {
    dump_cards Pavix.dat
    e2e_fail "Pavix.dat is not what the Linux program writes (fields above)"
}
# Export -> Sauver vers fichier type "CSV", then OK on the completion box.
menu_keys e s
answer_box Return
{
    printf 'Caf\xe9 des Arts;Acompte 20 \x80;Durand;Durand;H\xe9l\xe8ne;;;;;;;;\r\n'
    for ((i = 2; i <= 999; i++)); do
        printf ';;;;;;;;;;;;\r\n'
    done
} >"$E2E_DIR/expected.csv"
e2e_poll 10 cmp -s Pavix.csv "$E2E_DIR/expected.csv" || {
    head -n 1 Pavix.csv | od -c | head
    e2e_fail "Pavix.csv is not the expected export in Windows-1252"
}
# Typed after the save: quitting asks, and Non leaves the file as saved.
type_field 6 "non sauvé"
quit_pavix keys n
cmp Pavix.dat "$expected" || e2e_fail "Pavix.dat changed after Non to the question"
e2e_log "Pavix.dat and Pavix.csv checked"

# --- 3. Uninstall ------------------------------------------------------------------
cd "$E2E_DIR"
# As Windows runs it: the uninstaller copies itself into the temporary
# folder, runs from there, and leaves that copy to be deleted when Windows
# next starts, which wineboot -r stands in for.
"$wine" "$install_dir/uninstall.exe" /S >/dev/null 2>&1 || e2e_fail "the uninstaller failed"
"$wineserver" -w
"$wine" wineboot -r >/dev/null 2>&1 || true
"$wineserver" -w
[[ ! -e $install_dir ]] || e2e_fail "$install_win is still there: $(ls -A "$install_dir")"
[[ ! -e $shortcut ]] || e2e_fail "the shortcut is still there"
[[ ! -e $guide_link ]] || e2e_fail "the Start-menu entry of the guide is still there"
! run reg query "$key" >/dev/null || e2e_fail "the uninstall entry is still there"
docs_dir=$(realpath "$(unix_path "$folder")")
left=$(find "$WINEPREFIX" "$HOME" -iname '*pavix*' | while read -r file; do
    case "$(realpath "$file")" in
    # The user's files stay: the cards, the cards before the last save, their
    # export, and the hidden lock file that tells other windows the cards are
    # open (it stays on Windows).
    "$docs_dir/Pavix.dat" | "$docs_dir/Pavix.bak" | "$docs_dir/Pavix.csv" | "$docs_dir/.Pavix.dat.lock") ;;
    *) echo "$file" ;;
    esac
done)
[[ -z $left ]] || e2e_fail "left behind: $left"
grep -il pavix "$WINEPREFIX"/*.reg && e2e_fail "the registry still names Pavix"
# Wine deletes the pending files in the order they were listed, the folder
# before the copy in it, so an empty folder may stay: no file may.
copies=$(find "$WINEPREFIX/drive_c/users" -path '*/~nsu*' -type f)
[[ -z $copies ]] || e2e_fail "the uninstaller's copy stays: $copies"
[[ -f $docs_dir/Pavix.dat && -f $docs_dir/Pavix.csv ]] || e2e_fail "the uninstaller took the card files"
e2e_log "uninstalled; the card files stay"
e2e_log "PASS"
