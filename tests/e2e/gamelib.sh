# The game itself in the shared tmux set-up: stage files in a folder of their
# own, the game started from the shell in that folder like a player would.
source "$(dirname "$0")/lib.sh"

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

# Start the game; its status and the terminal settings around it are noted for expect_exit.
run_game() {
    rm -f "$WORK/status"
    cat >"$WORK/run" <<RUN
cd $STAGES
stty -g > $WORK/before
$GAME
echo \$? > $WORK/exit
stty -g > $WORK/after
mv $WORK/exit $WORK/status
RUN
    tmx send-keys -t e2e -l "clear; sh $WORK/run"
    tmx send-keys -t e2e Enter
}

# Row r of the pane, counted from 1, without trailing blanks.
pane_row() {
    screen | sed -n "${1}p" | sed 's/ *$//'
}

# expect_row R TEXT: row R shows exactly TEXT.
expect_row() {
    [[ $(pane_row "$1") == "$2" ]] || fail "row $1 is '$(pane_row "$1")', expected '$2'"
}
