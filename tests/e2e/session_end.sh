#!/usr/bin/env bash
# The end of the desktop session, asked by a real X11 session manager (XSMP):
# the test's own small manager ($2), to which the program connects as to a
# desktop's. With unsaved cards the program asks the quit question: Annuler
# keeps it running with its cards (the manager is told to cancel the end),
# Non lets the session end without saving, Oui saves first. Unchanged cards
# let it end at once, and a session end that allows no question saves
# nothing and ends the program.
source "$(dirname "$0")/lib.sh"
SM_BIN=$(readlink -f "$2")
e2e_setup session_end "$1"
[[ -x $SM_BIN ]] || e2e_fail "no session manager at $2"
# What was typed is read back from the window by the accessibility bus.
e2e_start_a11y_bus

# The manager reads its commands from a pipe kept open here, and writes what
# happens to sm.out, its first line being the address of its socket.
SM_OUT=$E2E_DIR/sm.out
mkfifo "$E2E_DIR/sm.in"
"$SM_BIN" <"$E2E_DIR/sm.in" >"$SM_OUT" 2>"$E2E_DIR/sm.log" &
E2E_PIDS+=($!)
exec 5>"$E2E_DIR/sm.in"
e2e_poll 10 test -s "$SM_OUT" || e2e_fail "the session manager did not start: $(cat "$E2E_DIR/sm.log")"
export SESSION_MANAGER=$(head -n1 "$SM_OUT")
e2e_log "session manager at $SESSION_MANAGER"

# How many times the manager has said line $1 so far; waiting until it has
# said it $2 times.
sm_count() { grep -cx -- "$1" "$SM_OUT" || true; }
sm_said() { (($(sm_count "$1") >= $2)); }
sm_wait()
{
    e2e_poll 15 sm_said "$1" "$2" || {
        cat "$SM_OUT"
        e2e_fail "the session manager never said \"$1\" ($2 times)"
    }
}

# Starts the program, waits until it has loaded its file and registered with
# the manager (registration number $1).
start_in_session()
{
    start_pavix
    wait_loaded
    sm_wait registered "$1"
}

ended_at_once()
{
    e2e_poll 15 pavix_gone || e2e_fail "the program did not end with the session"
    local status=0
    wait "$PAVIX_PID" || status=$?
    PAVIX_PID=
    ((status == 0)) || e2e_fail "the program ended with status $status"
}

# --- No change: the session ends at once, without a question.
start_pavix
answer_box Return # creates the data file
wait_loaded
sm_wait registered 1
echo logout >&5
sm_wait die 1
ended_at_once
(($(sm_count interact-request) == 0)) || e2e_fail "unchanged cards asked for the user's attention"
expect_cards Pavix.dat </dev/null
e2e_log "no change: ended at once"

# The keys reach the program through the X server, the logout through ICE:
# nothing orders the two, so a busy machine could deliver the logout before
# the last letters. The logout waits until box $1 reads $2.
typed()
{
    "$E2E_PYTHON" "$E2E_LIB/screen_reader.py" "$PAVIX_PID" shows "$1" "$2" \
        || e2e_fail "the box $1 does not read \"$2\""
}

# --- Annuler: the end is cancelled, the program keeps its cards.
start_in_session 2
type_field 4 "Durand"
typed Nom Durand
echo logout >&5
sm_wait interact-request 1
answer_box Escape
sm_wait "interact-done cancel=1" 1
sm_wait shutdown-cancelled 1
pavix_gone && e2e_fail "the program ended though the question was answered Annuler"
expect_cards Pavix.dat </dev/null
# Still there with its cards, and working: they save.
click_save
e2e_poll 5 cards_are Pavix.dat "1.4=Durand" || e2e_fail "the cards typed before the cancelled end did not save"
e2e_log "Annuler: still running with the cards"

# --- Non (same program): the session ends, nothing saved.
type_field 5 "Anne"
typed Prénom Anne
echo logout >&5
sm_wait interact-request 2
answer_box n
sm_wait die 2
ended_at_once
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
EOF2
e2e_log "Non: ended without saving"

# --- Oui: saved, then the session ends.
start_in_session 3
type_field 5 "Léa"
typed Prénom Léa
echo logout >&5
sm_wait interact-request 3
answer_box Return
sm_wait die 3
ended_at_once
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
1.5=Léa
EOF2
e2e_log "Oui: saved, then ended"

# --- No question allowed: nothing saved, the program ends.
start_in_session 4
type_field 8 "01 23"
typed "Téléphone 1" "01 23"
echo logout-quiet >&5
sm_wait die 4
ended_at_once
(($(sm_count interact-request) == 3)) || e2e_fail "a session end that allows no question got one"
expect_cards Pavix.dat <<'EOF2'
1.4=Durand
1.5=Léa
EOF2
e2e_log "no question allowed: ended without saving"
e2e_log "PASS"
