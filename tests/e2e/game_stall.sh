# A terminal that stops reading the game's output for a while and then reads
# again: the tmux server is stopped while the game is made to redraw its whole
# view over and over, until its writes back up and block. Once the terminal
# reads again the game goes on where it was, and Escape quits as ever. And a
# game held up so is still ended by SIGTERM at once, with the terminal's
# settings put back, instead of waiting for a terminal that may never read.
source "$(dirname "$0")/gamelib.sh"

wall=$(printf '#%.0s' {1..79})
hall="#$(printf ' %.0s' {1..77})#"
rows=("$wall")
for ((r = 0; r < 21; r++)); do
    rows+=("$hall")
done
rows+=("$wall")
write_stage 1 "${rows[@]}"

start_shell
run_game
wait_for 'Lives = 3; Score = 0; Stage = 1'
pid=$(game_pid)
stall_terminal "$pid"
kill -CONT "$server"

kill -0 "$pid" 2>/dev/null || fail "the game died while the terminal was not reading"
[[ ! -e $WORK/status ]] || fail "the game ended with status $(cat "$WORK/status")"
echo "while the terminal did not read, the game waited in: $blocked"
wait_for 'Lives = 3; Score = 0; Stage = 1'
expect_row 1 "$wall"
expect_row 23 "$wall"
tmx send-keys -t e2e Escape
expect_exit 0

run_game
wait_for 'Lives = 3; Score = 0; Stage = 1'
pid=$(game_pid)
stall_terminal "$pid"
kill -TERM "$pid"
ended=yes
wait_status || ended=no
kill -CONT "$server"
[[ $ended == yes ]] || fail "SIGTERM did not end a game held up by its terminal"
[[ $(cat "$WORK/status") == 255 ]] || fail "status $(cat "$WORK/status"), expected 255"
cmp -s "$WORK/before" "$WORK/after" || fail "stty -g changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
