# Shared harness of the end-to-end tests: a private X server, the real
# program in a fresh folder, and xdotool to drive it like a user would.
# Sourced by the test scripts; the caller passes the program path as $1.
#
# Positions come from the window's form (src/window/wdmain.ui), read by
# controls.py: controls are named as the form names them, and clicked where
# the form puts them in the client area (the window below its menu bar). No
# window manager runs, so focus is given by hand.
#
# Every step waits for what it needs (a window, a menu open, a box shown, a
# file written) by polling it for a bounded time: e2e_poll. Its bounds are
# those of an idle machine, stretched by the machine's load (e2e_slowness).

set -euo pipefail

# xdotool reads the text to type in the current locale, and Qt wants UTF-8.
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb
# No desktop session around the program: session_end.sh starts its own
# session manager and sets SESSION_MANAGER for it.
unset WAYLAND_DISPLAY SESSION_MANAGER

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Debian's Python, where python3-pyatspi lives, whatever python3 comes first.
E2E_PYTHON=/usr/bin/python3

e2e_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*"; }

e2e_fail()
{
    e2e_log "FAIL: $*"
    exit 1
}

# How much longer than on an idle machine a step may take, in hundredths:
# 100 and the last minute's load per processor, at most 500. A program
# started under the sanitizers on a machine busy with other builds answers
# several times slower than alone. (screen_reader.py reckons the same.)
E2E_CPUS=$(nproc)
e2e_slowness()
{
    local load rest
    read -r load rest </proc/loadavg
    local whole=${load%%.*} hundredths=${load#*.}00
    local slowness=$((100 + (10#$whole * 100 + 10#${hundredths:0:2}) / E2E_CPUS))
    echo $((slowness > 500 ? 500 : slowness))
}
# Milliseconds since the epoch (EPOCHREALTIME has the locale's decimal sign).
e2e_now_ms()
{
    local now=${EPOCHREALTIME//[!0-9]/}
    echo $((now / 1000))
}

# Bounded wait: runs "$@" every 100 ms until it succeeds, for at most $1 s
# (whole seconds) on an idle machine, longer on a busy one.
e2e_poll()
{
    local seconds=$1
    shift
    local deadline=$(($(e2e_now_ms) + seconds * 10 * $(e2e_slowness)))
    while true; do
        if "$@"; then
            return 0
        fi
        (($(e2e_now_ms) < deadline)) || return 1
        sleep 0.1
    done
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
    e2e_log "folder $E2E_DIR/work, display $DISPLAY, waits x$(e2e_slowness)/100 for the load"
}

E2E_PIDS=()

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
# The visible window whose title is exactly $1, if any.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
has_window_named() { [[ -n $(window_named "$1") ]]; }
has_no_window_named() { [[ -z $(window_named "$1") ]]; }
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
    ((WIDTH == CLIENT_WIDTH && MENU_HEIGHT > 0)) || e2e_fail "unexpected window size ${WIDTH}x$HEIGHT"
    e2e_log "window $WIN at $WIN_X,$WIN_Y, menu bar $MENU_HEIGHT px"
}

focus_main() { xdotool windowfocus --sync "$WIN"; }

# Several programs at once: what start_pavix and wait_loaded learnt of the
# current one is kept under a name, and taken up again by that name. A kept
# program is ended with the test's helpers if the test stops early.
declare -A E2E_WINDOWS
keep_window()
{
    E2E_WINDOWS[$1]="$PAVIX_PID $WIN $WIN_X $WIN_Y $MENU_HEIGHT ${LIST_TOP:-0} ${LINE_HEIGHT:-0} ${SELECTION_COLOUR:--}"
    E2E_PIDS+=("$PAVIX_PID")
}
use_window() { read -r PAVIX_PID WIN WIN_X WIN_Y MENU_HEIGHT LIST_TOP LINE_HEIGHT SELECTION_COLOUR <<<"${E2E_WINDOWS[$1]}"; }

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

# Where the form puts each control: CONTROLS[name]="x y width height" in the
# client area ("client" is the client area itself).
declare -A CONTROLS
while read -r name rect; do
    CONTROLS[$name]=$rect
done < <("$E2E_PYTHON" "$E2E_LIB/controls.py")
[[ -n ${CONTROLS[client]:-} ]] || e2e_fail "cannot read the controls' places from the form"
read -r _ _ CLIENT_WIDTH CLIENT_HEIGHT <<<"${CONTROLS[client]}"

# The point ($2, $3) of control $1 from its top left corner, or its centre
# without them, on the screen: POINT_X, POINT_Y.
control_point()
{
    [[ -n ${CONTROLS[$1]:-} ]] || e2e_fail "the form has no control $1"
    local x y width height
    read -r x y width height <<<"${CONTROLS[$1]}"
    POINT_X=$((WIN_X + x + ${2:-$((width / 2))}))
    POINT_Y=$((WIN_Y + MENU_HEIGHT + y + ${3:-$((height / 2))}))
}

# Clicks control $1 (in its centre, or at ($2, $3) from its top left).
click_control()
{
    control_point "$@"
    focus_main
    # No --sync: it waits for a motion that never comes when the pointer is
    # already there (two clicks on the same button).
    xdotool mousemove "$POINT_X" "$POINT_Y" click 1
}

# The edit box of field $1 (1..13), as the form names it.
field_box() { printf 'Ed%02d' "$1"; }

# Clicks into the edit box of field $1 (1..13) and types $2 after its text.
type_field()
{
    click_control "$(field_box "$1")"
    xdotool key End
    xdotool type --delay 25 -- "$2"
}

# The list's line height depends on the font, so it is measured on the
# selection bar of line 0, which start-up selects: the run of pixels of the
# bar's colour around a point near the right of the list gives the top of
# the lines and their height, and the bar's colour.
LIST_PROBE_X=270
measure_list()
{
    local span=80 colours x top
    read -r x top _ <<<"${CONTROLS[ListBox1]}"
    colours=$(import -window root -crop "1x$span+$((WIN_X + x + LIST_PROBE_X))+$((WIN_Y + MENU_HEIGHT + top))" \
        -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}')
    read -r LIST_TOP LINE_HEIGHT SELECTION_COLOUR < <(awk -v top="$top" -v probe=6 '
        { c[NR - 1] = $0 }
        END {
            a = probe; while (a > 0 && c[a - 1] == c[probe]) a--
            b = probe; while (b + 1 < NR && c[b + 1] == c[probe]) b++
            print top + a, b - a + 1, c[probe]
        }' <<<"$colours")
    ((LINE_HEIGHT >= 8 && LINE_HEIGHT <= 40)) \
        || e2e_fail "cannot measure the list lines (height ${LINE_HEIGHT:-?})"
    e2e_log "list lines from y=$LIST_TOP, $LINE_HEIGHT px high"
}

# Clicks the middle of list line $1 (0-based; the list scrolled to the top).
click_list_line()
{
    [[ -n ${LINE_HEIGHT:-} ]] || e2e_fail "click_list_line before measure_list"
    local x
    read -r x _ <<<"${CONTROLS[ListBox1]}"
    click_control client $((x + 70)) $((LIST_TOP + $1 * LINE_HEIGHT + LINE_HEIGHT / 2))
}

# True when list line $1 (0-based; the list scrolled to the top) shows the
# selection bar.
line_selected()
{
    local x
    read -r x _ <<<"${CONTROLS[ListBox1]}"
    [[ $(pixel_at $((x + LIST_PROBE_X)) $((LIST_TOP + $1 * LINE_HEIGHT + LINE_HEIGHT / 2))) == "$SELECTION_COLOUR" ]]
}

# Buttons, by the names the form gives them.
click_save() { click_control SpeedButton1; }
click_delete() { click_control SpeedButton4; }
click_move_up() { click_control SpeedButton5; }
click_move_down() { click_control SpeedButton9; }
click_copy() { click_control SpeedButton6; }
click_paste() { click_control SpeedButton7; }
click_search_box() { click_control EdRech; }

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

# choose_file TITLE NAME: in the file chooser titled TITLE, which opens in
# this folder, types NAME and Return; fails when it does not open or close.
choose_file()
{
    e2e_poll 10 has_window_named "$1" || e2e_fail "the file chooser did not open"
    xdotool windowfocus --sync "$(window_named "$1")"
    xdotool type --delay 20 "$2"
    xdotool key Return
    e2e_poll 10 has_no_window_named "$1" || e2e_fail "the chooser did not close on Return"
}

# Colour of the pixel at (x, y) of the client area, as #RRGGBB.
pixel_at()
{
    import -window root -crop "1x1+$((WIN_X + $1))+$((WIN_Y + MENU_HEIGHT + $2))" -depth 8 txt:- 2>/dev/null \
        | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1
}
# Colour of control $1 at ($2, $3) from its top left, or in its centre.
control_pixel()
{
    control_point "$@"
    pixel_at $((POINT_X - WIN_X)) $((POINT_Y - WIN_Y - MENU_HEIGHT))
}

# The search paints the row of the field found; the right end of its box
# shows the colour behind the text. True when field $1's row is painted.
field_highlighted()
{
    local box width
    box=$(field_box "$1")
    read -r _ _ width _ <<<"${CONTROLS[$box]}"
    [[ $(control_pixel "$box" $((width - 15))) == "#FF9B9B" ]]
}

# The "Data" indicator turns green once the data file has been loaded or
# created; line 0 of the list is then selected, which is when its lines are
# measured.
data_indicator_green() { [[ $(control_pixel Panel3) == "#00FF00" ]]; }
wait_loaded()
{
    e2e_poll 10 data_indicator_green || e2e_fail "the Data indicator did not turn green"
    measure_list
}

# --- Menus -------------------------------------------------------------------
# With no window manager, the only windows the X server maps on their own
# ("override redirect") are popups: menus, and tooltips. The ones on screen:
# "id x y" lines.
popups()
{
    local id
    # xwininfo lists the top-level windows, the place last; names may hold
    # anything.
    while read -r id; do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Absolute upper-left X:/ { x = $NF }
            /Absolute upper-left Y:/ { y = $NF }
            /Map State: IsViewable/ { viewable = 1 }
            /Override Redirect State: yes/ { popup = 1 }
            END { if (viewable && popup) print id, x, y }'
    done < <(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }')
}
# True when a menu of the menu bar is open: a popup hanging from the menu
# bar's lower edge (a pixel or two either way, as each system draws it).
menu_open()
{
    local bar_bottom=$((WIN_Y + MENU_HEIGHT))
    popups | awk -v left="$WIN_X" -v right=$((WIN_X + CLIENT_WIDTH)) -v bottom="$bar_bottom" '
        $2 >= left && $2 < right && $3 >= bottom - 3 && $3 <= bottom + 3 { found = 1 }
        END { exit !found }'
}
menu_closed() { ! menu_open; }
# True when a popup menu has its corner within a few pixels of ($1, $2) on the
# screen, where a context menu opens.
popup_at()
{
    popups | awk -v x="$1" -v y="$2" '
        $2 - x <= 8 && x - $2 <= 8 && $3 - y <= 8 && y - $3 <= 8 { found = 1 }
        END { exit !found }'
}

# Does "$@" (a key or a click that opens a menu), then waits for the menu
# ($OPENED: a test) to open; a key the program missed, on a busy machine, is
# sent again until the bound.
open_menu()
{
    local deadline=$(($(e2e_now_ms) + 10 * 10 * $(e2e_slowness)))
    while true; do
        "$@"
        e2e_poll 2 "${OPENED[@]}" && return 0
        (($(e2e_now_ms) < deadline)) || return 1
        e2e_log "no menu after $*: again"
    done
}

# Picks item $1 of the open menu by its access key, and waits for the menu
# ($CLOSED: a test) to close; again if the key was missed.
pick_item()
{
    local deadline=$(($(e2e_now_ms) + 10 * 10 * $(e2e_slowness)))
    while true; do
        xdotool key "$1"
        e2e_poll 2 "${CLOSED[@]}" && return 0
        (($(e2e_now_ms) < deadline)) || return 1
        e2e_log "the menu is still open after $1: again"
    done
}

# Opens menu $1 by its access key (alt+letter) and picks item $2 by its own.
menu_keys()
{
    focus_main
    OPENED=(menu_open)
    open_menu xdotool key --clearmodifiers "alt+$1" || e2e_fail "alt+$1 opened no menu"
    CLOSED=(menu_closed)
    pick_item "$2" || e2e_fail "the key $2 picked nothing in the menu of alt+$1"
}

# Opens the context menu of control $1 with a right click in its centre and
# picks item $2 by its access key.
context_menu_pick()
{
    control_point "$1"
    focus_main
    local x=$POINT_X y=$POINT_Y
    OPENED=(popup_at "$x" "$y")
    open_menu xdotool mousemove "$x" "$y" click 3 || e2e_fail "a right click in $1 opened no menu"
    CLOSED=(eval "! popup_at $x $y")
    pick_item "$2" || e2e_fail "the key $2 picked nothing in the context menu of $1"
}

# The menu title "Fichier", at the left of the menu bar (the form does not
# place menu titles; each system draws them).
click_menu_fichier()
{
    focus_main
    xdotool mousemove $((WIN_X + 22)) $((WIN_Y + MENU_HEIGHT / 2)) click 1
}

# Fichier -> Quitter, by the access keys ("keys") or, with "click", by a click
# on the menu title "Fichier" and the access key. With unsaved cards the
# program asks whether to save first: $2 is then the key that answers it
# (o = Oui, n = Non, Return = Oui). Then waits for the end.
quit_pavix()
{
    local answer=${2:-}
    if [[ ${1:-} == click ]]; then
        OPENED=(menu_open)
        open_menu click_menu_fichier || e2e_fail "a click on Fichier opened no menu"
        CLOSED=(menu_closed)
        pick_item q || e2e_fail "the key q picked nothing in the menu Fichier"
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

# --- Card files ---------------------------------------------------------------
# 999 cards of 443 bytes; field f of a card starts at FIELD_AT[f] with a
# length byte, then its bytes, room for FIELD_ROOM[f] of them.
CARD_SIZE=443
CARDS_SIZE=$((999 * CARD_SIZE))
FIELD_AT=(- 0 51 102 133 164 195 246 297 318 339 360 381 412)
FIELD_ROOM=(- 50 50 30 30 30 50 50 20 20 20 20 30 30)

# Makes $1 a card file of 999 empty cards, the one put_field writes into
# next (Pavix.dat of the current folder until then).
CARDS_FILE=Pavix.dat
empty_cards()
{
    CARDS_FILE=$1
    head -c "$CARDS_SIZE" /dev/zero >"$CARDS_FILE"
}

# Writes field $2 (1..13) of card $1 (1..999) into the card file: the length
# byte, then the bytes $3, given as printf's %b reads them (\xHH for a byte).
# The length byte is their number, or $4: a field whose length byte stops
# before the bytes that follow it, as an older program left it.
put_field()
{
    local bytes=$E2E_DIR/field.bytes
    printf '%b' "$3" >"$bytes"
    local size
    size=$(stat -c %s "$bytes")
    local length=${4:-$size}
    ((size <= FIELD_ROOM[$2] && length <= FIELD_ROOM[$2])) \
        || e2e_fail "put_field $1 $2: $size bytes, length $length, room for ${FIELD_ROOM[$2]}"
    { printf "\\$(printf '%03o' "$length")"; cat "$bytes"; } \
        | dd of="$CARDS_FILE" bs=1 seek=$((($1 - 1) * CARD_SIZE + FIELD_AT[$2])) conv=notrunc status=none
}

# Fills card $1 with the fields that follow, in order; "-" leaves one empty.
put_card()
{
    local card=$1 field=1 text
    shift
    for text in "$@"; do
        [[ $text == - ]] || put_field "$card" "$field" "$text"
        field=$((field + 1))
    done
}

# Prints the non-empty fields of a data file, one "card.field=text" line each,
# and "bad" lines for length bytes above their field's room.
dump_cards()
{
    od -An -v -tu1 -w"$CARD_SIZE" "$1" | LC_ALL=C awk -v places="${FIELD_AT[*]:1}" -v rooms="${FIELD_ROOM[*]:1}" '
        BEGIN {
            split(places, at, " ")
            split(rooms, room, " ")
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
    [[ -f $1 && $(stat -c %s "$1") == "$CARDS_SIZE" && $(dump_cards "$1") == "$2" ]]
}

# Checks that $1 is a whole data file holding exactly the fields on stdin.
expect_cards()
{
    local file=$1 size
    [[ -f $file ]] || e2e_fail "$file does not exist"
    size=$(stat -c %s "$file")
    ((size == CARDS_SIZE)) || e2e_fail "$file is $size bytes, not $CARDS_SIZE"
    if ! diff -u <(cat) <(dump_cards "$file") >"$E2E_DIR/cards.diff"; then
        cat "$E2E_DIR/cards.diff"
        e2e_fail "$file does not hold the expected cards (- expected, + found)"
    fi
}
