# The game itself in the shared tmux set-up: stage files in a folder of their
# own, the game started from the shell in that folder like a player would.
source "$(dirname "$0")/../support/tmux.sh"

GAME=$(realpath "$DEMO")
STAGES="$WORK/stages"
mkdir -p "$STAGES"

# write_stage N ROW...: stage_N.txt with the row count, the width of the first row, then the rows.
write_stage() {
    local n=$1
    shift
    {
        echo "$# ${#1}"
        printf '%s\n' "$@"
    } >"$STAGES/stage_$n.txt"
}

# Start the game from the shell in the stages folder, noting its pid, its
# status and the terminal settings around it for expect_exit. The game is the
# shell's own job, as when a player starts it. With "alone" the notes after it
# are left to note_exit, for a run that is stopped on the way.
run_game() {
    launch "$STAGES" "$GAME" "${1:-}"
}

# Row r of the pane, counted from 1, without trailing blanks.
pane_row() {
    screen | sed -n "${1}p" | sed 's/ *$//'
}

# expect_row R TEXT: row R shows exactly TEXT.
expect_row() {
    [[ $(pane_row "$1") == "$2" ]] || fail "row $1 is '$(pane_row "$1")', expected '$2'"
}

# stall_terminal PID: stop the tmux server reading, and have the game redraw
# until its writes back up and block. Leaves the server's pid in $server and
# where the game waits in $blocked.
stall_terminal() {
    local i
    server=$(tmx display -p '#{pid}')
    kill -STOP "$server"
    # Each size change redraws the whole view: far more than a terminal buffers.
    for ((i = 0; i < 200; i++)); do
        kill -WINCH "$1"
        sleep 0.005
    done
    sleep 1
    blocked=$(cat "/proc/$1/wchan" 2>/dev/null || echo '?')
}

# The running game's pid, once it has noted it.
game_pid() {
    local i
    for ((i = 0; i < WAIT_STEPS; i++)); do
        if [[ -s $WORK/pid ]]; then
            cat "$WORK/pid"
            return 0
        fi
        sleep 0.05
    done
    fail "the game never started"
}
