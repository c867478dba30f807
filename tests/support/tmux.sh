# The end-to-end tests' terminal: a tmux server of the test's own (its own
# socket) with one 80x25 pane running a plain interactive shell, from which
# the program under test is started as a player would start it, in a folder of
# stage files of its own.
#
# Every wait is for a state (the alternate screen on or off, an exit status
# noted, a picture unlike the last one, text on a screen that cannot still
# show it from before) and gives up after WAIT_SECONDS. Every tmux call is
# bounded too, and on every way out the server, the program and the folder go.
#
#   source "$(dirname "$0")/../support/tmux.sh"
#
# with the program under test as $1 and the replay tool (replay.cpp) as $2.
set -euo pipefail

PROGRAM=$(realpath "${1:?usage: $0 path/to/program path/to/quorvex_replay}")
REPLAY=$(realpath "${2:?usage: $0 path/to/program path/to/quorvex_replay}")
SOCKET="quorvex-$(basename "$0" .sh)-$$"
WORK=$(mktemp -d)
STAGES="$WORK/stages"
mkdir -p "$STAGES"
# tmux, and the programs started in it, want a terminal type that can move
# the cursor. Bash itself sets an absent TERM to dumb, so dumb stands for none.
if [[ -z ${TERM-} || $TERM == dumb ]]; then
    export TERM=xterm-256color
fi
# On a loaded machine a picture may take a while; a wait that fails costs no more.
WAIT_SECONDS=30
# Well inside the two minutes ctest gives a test, whose end no trap would see.
DEADLINE_SECONDS=100
server=

tmx() {
    timeout 20 tmux -L "$SOCKET" -f /dev/null "$@"
}

# Whether pid $1 is still the process started as $2 (a pid may be taken again).
still() {
    [[ -n $1 ]] && grep -qF -- "$2" "/proc/$1/cmdline" 2>/dev/null
}

# The server goes, even one stopped or wedged, and its socket with it.
stop_server() {
    if still "$server" "$SOCKET"; then
        # A stopped server hears nothing: it must run to take the kill.
        kill -CONT "$server" 2>/dev/null || true
        tmx kill-server 2>/dev/null || true
        local i=0
        while still "$server" "$SOCKET" && ((i++ < 100)); do
            sleep 0.05
        done
        if still "$server" "$SOCKET"; then
            kill -KILL "$server" 2>/dev/null || true
        fi
    fi
    server=
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
}

cleanup() {
    trap - EXIT INT TERM HUP
    kill "$watchdog" 2>/dev/null || true
    stop_server
    local pid
    pid=$(cat "$WORK/pid" 2>/dev/null || true)
    if still "$pid" "$PROGRAM"; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "FAIL: ended by a signal or by the deadline of $DEADLINE_SECONDS s" >&2; exit 1' INT TERM HUP
# Its output goes nowhere: ctest waits for whatever holds the test's own.
(
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    sleep "$DEADLINE_SECONDS" &
    sleeper=$!
    wait "$sleeper"
    kill -TERM $$
) </dev/null >/dev/null 2>&1 &
watchdog=$!

screen() {
    tmx capture-pane -p -t e2e
}

fail() {
    echo "FAIL: $*" >&2
    # Who holds the pane's terminal, and how each process there stands.
    local shell
    shell=$(tmx display -p -t e2e '#{pane_pid}' 2>/dev/null || true)
    if [[ -n $shell ]]; then
        echo "---- the processes of the pane's session:" >&2
        ps -o pid,ppid,pgid,tpgid,stat,wchan:24,args --sid "$shell" >&2 || true
    fi
    echo "---- the pane shows:" >&2
    screen >&2 || true
    exit 1
}

# wait_until COMMAND...: run COMMAND until it succeeds, for WAIT_SECONDS at
# most; false if it never does.
wait_until() {
    local end=$((SECONDS + WAIT_SECONDS))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.05
    done
}

shows() {
    screen | grep -qF -- "$1"
}

shows_match() {
    screen | grep -qE -- "$1"
}

# Wait until the pane shows the text (a fixed string). Only for a screen that
# cannot still show it from before: after a state that cleared it, or for text
# that no earlier picture held.
wait_for() {
    wait_until shows "$1" || fail "the pane never showed '$1'"
}

# The same for an extended regular expression.
wait_match() {
    wait_until shows_match "$1" || fail "the pane never matched '$1'"
}

has_format() {
    [[ $(tmx display -p -t e2e "$1") == "$2" ]]
}

# Wait until a tmux format (e.g. #{alternate_on}) has the value.
wait_format() {
    wait_until has_format "$1" "$2" ||
        fail "$1 never became '$2' (it is '$(tmx display -p -t e2e "$1")')"
}

differs_from() {
    [[ $(screen) != "$1" ]]
}

# Note the picture now; wait_change then waits for one unlike it.
note_picture() {
    last_picture=$(screen)
}

wait_change() {
    wait_until differs_from "$last_picture" || fail "the picture never changed"
}

# Start a server of this test's own; the shell runs in the given locale (UTF-8 unless told).
start_shell() {
    stop_server
    tmx new-session -d -s e2e -x 80 -y 25 \
        "env LC_ALL=${1:-C.UTF-8} PS1='$ ' bash --norc --noprofile -i"
    server=$(tmx display -p '#{pid}')
    tmx set -g escape-time 0
    tmx set -g status off
    tmx set -g window-size manual
    wait_for '$'
}

# Run the program from the shell in the stages folder, as the shell's own job,
# noting its pid, its exit status and the terminal settings before and after.
# With "alone" the notes after it are left to note_exit, for a run that is
# stopped on the way (the shell would go on with the list at once).
run() {
    start_in "$STAGES"
    if [[ ${1:-} != alone ]]; then
        note_exit
    fi
    tmx send-keys -t e2e Enter
}

# run_from DIR [ARG...]: the same from another folder, with arguments.
run_from() {
    start_in "$@"
    note_exit
    tmx send-keys -t e2e Enter
}

# start_in DIR [ARG...]: type the command that starts the program, without Enter.
start_in() {
    local dir=$1
    shift
    rm -f "$WORK/status" "$WORK/pid"
    tmx send-keys -t e2e -l "clear; cd $dir; stty -g > $WORK/before; sh -c 'echo \$\$ > $WORK/pid; exec $PROGRAM${*:+ $*}'"
}

note_exit() {
    tmx send-keys -t e2e -l "; echo \$? > $WORK/exit; stty -g > $WORK/after; mv $WORK/exit $WORK/status"
}

# Run the program under a wrapper that ignores the hangup, so that its status
# is noted even when its window closes under it.
run_outliving_window() {
    rm -f "$WORK/status" "$WORK/pid"
    tmx send-keys -t e2e -l "clear; cd $STAGES; sh -c \"trap '' HUP; sh -c 'echo \\\$\\\$ > $WORK/pid; exec $PROGRAM'; echo \\\$? > $WORK/exit; mv $WORK/exit $WORK/status\""
    tmx send-keys -t e2e Enter
}

# Wait until the program has taken the terminal: the alternate screen is on,
# and every picture from before is behind it.
wait_playing() {
    wait_format '#{alternate_on}' 1
}

# The game: playing, with its status line drawn (whatever it says by then).
wait_game() {
    wait_playing
    wait_match 'Lives = [0-9]+; Score = [0-9]+; Stage = [0-9]+'
}

# The stand-in: playing, its status row drawn with no key read yet.
wait_demo() {
    wait_playing
    wait_for 'keys 0 last -1'
}

status_noted() {
    [[ -s $WORK/status ]]
}

# Wait, a bounded while, for the program's exit status to be noted; false if it never is.
wait_status() {
    wait_until status_noted
}

# Wait for the program to end; check its status and that the terminal
# settings are back as they were.
expect_exit() {
    wait_status || fail "the program did not end"
    [[ $(cat "$WORK/status") == "$1" ]] || fail "status $(cat "$WORK/status"), expected $1"
    cmp -s "$WORK/before" "$WORK/after" || fail "stty -g changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
    wait_format '#{alternate_on}' 0
    wait_format '#{cursor_flag}' 1
}

# The running program's pid, once it has noted it.
program_pid() {
    wait_until test -s "$WORK/pid" || fail "the program never started"
    cat "$WORK/pid"
}

# end_by HOW: a break key (C-c, C-\) typed, or a signal (HUP, TERM) sent to the program.
end_by() {
    case $1 in
    C-*) tmx send-keys -t e2e "$1" ;;
    *) kill -s "$1" "$(program_pid)" ;;
    esac
}

# Row r of the pane, counted from 1, without trailing blanks.
pane_row() {
    screen | sed -n "${1}p" | sed 's/ *$//'
}

row_is() {
    [[ $(pane_row "$1") == "$2" ]]
}

# expect_row R TEXT: row R shows exactly TEXT, once a picture on its way is drawn.
expect_row() {
    wait_until row_is "$1" "$2" || fail "row $1 is '$(pane_row "$1")', expected '$2'"
}

# Bytes the program has read so far, from anything.
bytes_read() {
    awk '/^rchar:/ { print $2 }' "/proc/$1/io"
}

read_at_least() {
    (($(bytes_read "$1") >= $2))
}

# wait_read PID COUNT: until the program has read COUNT bytes in all.
wait_read() {
    wait_until read_at_least "$1" "$2" || fail "the program read $(bytes_read "$1") bytes, not $2"
}

# Everything the pane is sent from now on goes to a recording, for replay_row.
record() {
    tmx pipe-pane -O -t e2e "cat >> $WORK/recording"
}

recorded() {
    grep -qF -- "$1" "$WORK/recording" 2>/dev/null
}

# Wait until the recording holds the text, sent in one piece.
wait_recorded() {
    wait_until recorded "$1" || fail "the recording never held '$1'"
}

# Every text row R of an 80x25 terminal showed, in turn, however briefly.
replay_row() {
    "$REPLAY" 80 25 "$1" <"$WORK/recording"
}

# write_stage N ROW...: stage_N.txt with the row count, the width of the first row, then the rows.
write_stage() {
    local n=$1
    shift
    {
        echo "$# ${#1}"
        printf '%s\n' "$@"
    } >"$STAGES/stage_$n.txt"
}

# write_walled_cells N: stage N, 23 rows of 79, with every free cell walled in
# on its own. Nothing can move, and an alien meets the ship only when placed
# on its cell: the game plays on, unchanged, for as long as a test takes. Its
# rows are left in $walled.
write_walled_cells() {
    local wall cells r
    wall=$(printf '#%.0s' {1..79})
    cells="#$(printf ' #%.0s' {1..39})"
    walled=()
    for ((r = 0; r < 11; r++)); do
        walled+=("$wall" "$cells")
    done
    walled+=("$wall")
    write_stage "$1" "${walled[@]}"
}

# stall_terminal PID: stop the tmux server reading, and have the program redraw
# until its writes back up and block. Leaves where it waits in $blocked; the
# server goes on with `kill -CONT "$server"`.
stall_terminal() {
    local i
    kill -STOP "$server"
    # Each size change redraws the whole view: far more than a terminal buffers.
    for ((i = 0; i < 200; i++)); do
        kill -WINCH "$1"
        sleep 0.005
    done
    sleep 1
    blocked=$(cat "/proc/$1/wchan" 2>/dev/null || echo '?')
}

# Tenths of a second on the stand-in's clock, as its status row shows it, once it shows one.
shown_clock() {
    wait_match 'clock [0-9]+\.[0-9]'
    screen | sed -n 's/.*clock \([0-9]*\)\.\([0-9]\).*/\1\2/p' | head -1 | sed 's/^0*\(.\)/\1/'
}
