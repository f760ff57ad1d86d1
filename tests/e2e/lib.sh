# Shared harness of the end-to-end tests: a private X server, the real
# program in a fresh folder, and xdotool to drive it like a user would.
# Sourced by the test scripts; the caller passes the program path as $1.
#
# Positions come from the window's fixed layout: a client area of 1034 x 484
# under the menu bar, the left half (Panel1) at (0,0) and the right half
# (Panel2) at (310,0). No window manager runs, so focus is given by hand.

set -euo pipefail

# xdotool reads the text to type in the current locale, and Qt wants UTF-8.
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb
# No desktop session around the program: session_end.sh starts its own
# session manager and sets SESSION_MANAGER for it.
unset WAYLAND_DISPLAY SESSION_MANAGER

CLIENT_HEIGHT=484

e2e_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*"; }

e2e_fail()
{
    e2e_log "FAIL: $*"
    exit 1
}

# Bounded wait: runs "$@" every 100 ms until it succeeds, for at most $1 s.
e2e_poll()
{
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

e2e_cleanup()
{
    local status=$?
    set +e
    if ((status != 0)); then
        local log
        for log in pavix.log xvfb.log; do
            if [[ -s ${E2E_DIR:-}/$log ]]; then
                echo "--- $log"
                tail -n 20 "$E2E_DIR/$log"
            fi
        done
    fi
    if ((status != 0)) && [[ -n ${DISPLAY:-} && -n ${PAVIX_E2E_ARTIFACTS:-} ]]; then
        mkdir -p "$PAVIX_E2E_ARTIFACTS"
        import -window root "$PAVIX_E2E_ARTIFACTS/$E2E_NAME-failure.png" 2>/dev/null \
            && e2e_log "screen at failure: $PAVIX_E2E_ARTIFACTS/$E2E_NAME-failure.png"
    fi
    if [[ -n ${PAVIX_PID:-} ]] && kill -0 "$PAVIX_PID" 2>/dev/null; then
        kill "$PAVIX_PID" 2>/dev/null
        wait "$PAVIX_PID" 2>/dev/null
    fi
    # Helpers started by the test (the buses, a listener), last first.
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${E2E_PIDS[i]}" 2>/dev/null
        wait "${E2E_PIDS[i]}" 2>/dev/null
    done
    if [[ -n ${XVFB_PID:-} ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    if [[ -n ${E2E_DIR:-} ]]; then
        cd /
        rm -rf "$E2E_DIR"
    fi
    exit "$status"
}

# Makes the fresh folder, enters it and starts the X server.
# Usage: e2e_setup NAME PROGRAM
e2e_setup()
{
    E2E_NAME=$1
    PAVIX_BIN=$(readlink -f "$2")
    [[ -x $PAVIX_BIN ]] || e2e_fail "no program at $2"
    local tool
    for tool in Xvfb xdotool setxkbmap xkbcomp import od cmp; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps.sh installs it)"
    done

    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pavix-e2e-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    mkdir -m 700 "$E2E_DIR/runtime" "$E2E_DIR/work"
    export XDG_RUNTIME_DIR=$E2E_DIR/runtime
    cd "$E2E_DIR/work"

    # The server picks a free display itself and tells us which one. Without
    # -noreset it starts afresh each time its last client leaves: a program
    # connecting at that moment is refused and the keyboard map is lost.
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$E2E_DIR/display" \
        >"$E2E_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    e2e_poll 10 test -s "$E2E_DIR/display" || {
        cat "$E2E_DIR/xvfb.log"
        e2e_fail "Xvfb did not start"
    }
    export DISPLAY=:$(head -n1 "$E2E_DIR/display")
    e2e_poll 10 xdpyinfo_ok || e2e_fail "display $DISPLAY does not answer"
    # French letters get a key of their own (the spare key beside the left
    # Shift): otherwise xdotool binds a scratch key for each one and takes it
    # back at once, and a busy program can read the key map too late and lose
    # the letter.
    setxkbmap -print \
        | sed 's|\(xkb_symbols *{ include "[^"]*"\)|\1 replace key <LSGT> { type= "TWO_LEVEL", [ eacute, egrave ] };|' \
        | xkbcomp -w 0 - "$DISPLAY" || e2e_fail "cannot set the key map"
    e2e_log "folder $E2E_DIR/work, display $DISPLAY"
}

E2E_PIDS=()

# Debian's Python, where python3-pyatspi lives, whatever python3 comes first.
E2E_PYTHON=/usr/bin/python3

# A private session bus and accessibility bus beside the X server, as a
# desktop session has them with a screen reader running (Debian's
# at-spi2-core): programs started afterwards report to assistive technology
# (AT-SPI), Qt's always, and pyatspi reads them as Orca does.
e2e_start_a11y_bus()
{
    local tool
    for tool in dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps.sh installs it)"
    done
    "$E2E_PYTHON" -c 'import pyatspi' 2>/dev/null || e2e_fail "pyatspi is missing (scripts/install-deps.sh installs it)"

    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_DIR/bus.address" \
        >"$E2E_DIR/bus.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 10 test -s "$E2E_DIR/bus.address" || e2e_fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_DIR/bus.address")

    /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$E2E_DIR/bus.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 10 a11y_bus_up || e2e_fail "the accessibility bus did not start"
    /usr/libexec/at-spi2-registryd >>"$E2E_DIR/bus.log" 2>&1 &
    E2E_PIDS+=($!)
    e2e_poll 10 "$E2E_PYTHON" -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' 2>/dev/null \
        || e2e_fail "the accessibility registry does not answer"

    # Qt talks to the bus only when told that assistive technology runs:
    # the desktop's setting, or these.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
    e2e_log "accessibility bus up (session bus $DBUS_SESSION_BUS_ADDRESS)"
}

a11y_bus_up()
{
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}

xdpyinfo_ok() { xdotool getdisplaygeometry >/dev/null 2>&1; }

main_window_id() { xdotool search --onlyvisible --name '^ Pavix - ' 2>/dev/null | head -n1; }
box_id() { xdotool search --onlyvisible --name '^Pavix$' 2>/dev/null | head -n1; }
has_main_window() { [[ -n $(main_window_id) ]]; }
has_box() { [[ -n $(box_id) ]]; }
has_no_box() { [[ -z $(box_id) ]]; }
# A child that has ended stays a zombie until it is waited for, so kill -0
# cannot tell; its state in /proc can.
pavix_gone()
{
    local state
    state=$(cut -d' ' -f3 "/proc/$PAVIX_PID/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z ]]
}

main_window_ids() { { xdotool search --onlyvisible --name '^ Pavix - ' 2>/dev/null || true; } | sort; }
# A main window that was not there before (the ids in $1).
new_main_window_id() { comm -13 <(printf '%s\n' "$1") <(main_window_ids) | { grep . || true; } | head -n1; }
has_new_main_window() { [[ -n $(new_main_window_id "$1") ]]; }

# Starts the program in the current folder and waits for its window (a new
# one, when other programs' windows are already there).
start_pavix()
{
    local before
    before=$(main_window_ids)
    "$PAVIX_BIN" >>"$E2E_DIR/pavix.log" 2>&1 &
    PAVIX_PID=$!
    e2e_poll 15 has_new_main_window "$before" || {
        cat "$E2E_DIR/pavix.log"
        e2e_fail "the window did not appear"
    }
    take_window "$(new_main_window_id "$before")"
}

# Takes the program's window $1 as WIN: its place, and the menu bar's height
# (the X window is the client area and the menu bar).
take_window()
{
    WIN=$1
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    WIN_X=$X
    WIN_Y=$Y
    MENU_HEIGHT=$((HEIGHT - CLIENT_HEIGHT))
    ((WIDTH == 1034 && MENU_HEIGHT > 0)) || e2e_fail "unexpected window size ${WIDTH}x$HEIGHT"
    e2e_log "window $WIN at $WIN_X,$WIN_Y, menu bar $MENU_HEIGHT px"
}

focus_main() { xdotool windowfocus --sync "$WIN"; }

# Several programs at once: what start_pavix and wait_loaded learnt of the
# current one is kept under a name, and taken up again by that name. A kept
# program is ended with the test's helpers if the test stops early.
declare -A E2E_WINDOWS
keep_window()
{
    E2E_WINDOWS[$1]="$PAVIX_PID $WIN $WIN_X $WIN_Y $MENU_HEIGHT ${LIST_TOP:-0} ${LINE_HEIGHT:-0}"
    E2E_PIDS+=("$PAVIX_PID")
}
use_window() { read -r PAVIX_PID WIN WIN_X WIN_Y MENU_HEIGHT LIST_TOP LINE_HEIGHT <<<"${E2E_WINDOWS[$1]}"; }

# Moves the current window's top left corner to (0, $1); with no window
# manager it stays where it is put.
window_at_y() { xdotool getwindowgeometry --shell "$WIN" | grep -qx "Y=$1"; }
move_window()
{
    xdotool windowmove "$WIN" 0 "$1"
    e2e_poll 5 window_at_y "$1" || e2e_fail "window $WIN did not move to y=$1"
    WIN_X=0
    WIN_Y=$1
}

# Clicks at (x, y) of the client area.
click_at()
{
    focus_main
    # No --sync: it waits for a motion that never comes when the pointer is
    # already there (two clicks on the same button).
    xdotool mousemove $((WIN_X + $1)) $((WIN_Y + MENU_HEIGHT + $2)) click 1
}
click_panel1() { click_at "$1" "$2"; }
click_panel2() { click_at $((310 + $1)) "$2"; }

# Field rows of the right panel: the edit box starts at 144; its top by field.
FIELD_TOPS=(0 10 41 72 111 142 181 212 251 282 313 344 383 414)

# Clicks into the edit box of field $1 (1..13) and types $2 after its text.
type_field()
{
    click_panel2 170 $((FIELD_TOPS[$1] + 13))
    xdotool key End
    xdotool type --delay 25 -- "$2"
}

# ListBox1 sits at (10,35) in Panel1. Its line height depends on the font,
# so it is measured on the selection bar of line 0, which start-up selects:
# the run of pixels of the bar's colour around a point just inside the list
# gives the top of the lines and their height.
measure_list()
{
    local top=35 span=80 x=$((10 + 270)) colours
    colours=$(import -window root -crop "1x$span+$((WIN_X + x))+$((WIN_Y + MENU_HEIGHT + top))" \
        -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}')
    read -r LIST_TOP LINE_HEIGHT < <(awk -v top=$top -v probe=6 '
        { c[NR - 1] = $0 }
        END {
            a = probe; while (a > 0 && c[a - 1] == c[probe]) a--
            b = probe; while (b + 1 < NR && c[b + 1] == c[probe]) b++
            print top + a, b - a + 1
        }' <<<"$colours")
    ((LINE_HEIGHT >= 8 && LINE_HEIGHT <= 40)) \
        || e2e_fail "cannot measure the list lines (height ${LINE_HEIGHT:-?})"
    e2e_log "list lines from y=$LIST_TOP, $LINE_HEIGHT px high"
}

# Clicks the middle of list line $1 (0-based; the list scrolled to the top).
click_list_line()
{
    [[ -n ${LINE_HEIGHT:-} ]] || e2e_fail "click_list_line before measure_list"
    click_panel1 80 $((LIST_TOP + $1 * LINE_HEIGHT + LINE_HEIGHT / 2))
}

# Buttons, by their place in the right panel (centres).
click_save() { click_panel2 $((644 + 16)) $((109 + 15)); }
# The group "Fiche courante" at (436,250) has its inner area at +2,+18; Panel7
# (8,0) holds "Supprimer" at (6,34) 70x26; Panel8 (94,0) holds the two arrows
# at (6,34) 28x26 and (36,34) 26x26.
click_delete() { click_panel2 $((436 + 2 + 8 + 6 + 35)) $((250 + 18 + 34 + 13)); }
click_move_up() { click_panel2 $((436 + 2 + 94 + 6 + 14)) $((250 + 18 + 34 + 13)); }
click_move_down() { click_panel2 $((436 + 2 + 94 + 36 + 13)) $((250 + 18 + 34 + 13)); }
click_search_box() { click_panel2 $((122 + 60)) $((447 + 14)); }

# Waits for a message box and answers it with key $1 (Return = the default
# button, Escape = No).
answer_box()
{
    e2e_poll 10 has_box || e2e_fail "no message box appeared (expected one to answer with $1)"
    local box
    box=$(box_id)
    xdotool windowfocus --sync "$box"
    xdotool key --clearmodifiers "$1"
    e2e_poll 10 has_no_box || e2e_fail "the message box did not close after $1"
}

# Colour of the pixel at (x, y) of the client area, as #RRGGBB.
pixel_at()
{
    import -window root -crop "1x1+$((WIN_X + $1))+$((WIN_Y + MENU_HEIGHT + $2))" -depth 8 txt:- 2>/dev/null \
        | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1
}

# The "Data" indicator, Panel3 at (273,8) 25x23 in Panel1, turns green once
# the data file has been loaded or created; line 0 of the list is then
# selected, which is when its lines are measured.
data_indicator_green() { [[ $(pixel_at $((273 + 12)) $((8 + 11))) == "#00FF00" ]]; }
wait_loaded()
{
    e2e_poll 10 data_indicator_green || e2e_fail "the Data indicator did not turn green"
    measure_list
}

# Fichier -> Quitter, by the access keys ("keys") or, with "click", by a click
# on the menu title "Fichier" (at the left of the menu bar) and the access
# key. With unsaved cards the program asks whether to save first: $2 is then
# the key that answers it (o = Oui, n = Non, Return = Oui). Then waits for
# the end.
quit_pavix()
{
    local answer=${2:-}
    if [[ ${1:-} == click ]]; then
        focus_main
        xdotool mousemove $((WIN_X + 22)) $((WIN_Y + MENU_HEIGHT / 2)) click 1
        sleep 0.2
        xdotool key q
    else
        menu_keys f q
    fi
    if [[ -n $answer ]]; then
        answer_box "$answer"
    fi
    e2e_poll 10 pavix_gone || e2e_fail "the program did not end after Fichier -> Quitter"
    local status=0
    wait "$PAVIX_PID" || status=$?
    PAVIX_PID=
    ((status == 0)) || e2e_fail "the program ended with status $status"
}

# Prints the non-empty fields of a data file, one "card.field=text" line each,
# and "bad" lines for length bytes above their field's room.
dump_cards()
{
    od -An -v -tu1 -w443 "$1" | LC_ALL=C awk '
        BEGIN {
            split("0 51 102 133 164 195 246 297 318 339 360 381 412", at, " ")
            split("50 50 30 30 30 50 50 20 20 20 20 30 30", room, " ")
        }
        {
            for (f = 1; f <= 13; f++) {
                len = $(at[f] + 1)
                if (len > room[f]) { printf "bad %d.%d length %d\n", NR, f, len; continue }
                if (len == 0) continue
                text = ""
                for (i = 1; i <= len; i++) text = text sprintf("%c", $(at[f] + 1 + i))
                printf "%d.%d=%s\n", NR, f, text
            }
        }'
}

# True when data file $1 is whole and holds exactly the fields listed in $2.
cards_are()
{
    [[ -f $1 && $(stat -c %s "$1") == 442557 && $(dump_cards "$1") == "$2" ]]
}

# Checks that $1 is a whole data file holding exactly the fields on stdin.
expect_cards()
{
    local file=$1 size
    [[ -f $file ]] || e2e_fail "$file does not exist"
    size=$(stat -c %s "$file")
    ((size == 442557)) || e2e_fail "$file is $size bytes, not 442557"
    if ! diff -u <(cat) <(dump_cards "$file") >"$E2E_DIR/cards.diff"; then
        cat "$E2E_DIR/cards.diff"
        e2e_fail "$file does not hold the expected cards (- expected, + found)"
    fi
}

# Opens menu $1 by its access key (alt+letter) and picks item $2 by its own.
menu_keys()
{
    focus_main
    xdotool key --clearmodifiers "alt+$1"
    sleep 0.2
    xdotool key "$2"
}
