# A terminal that stops reading the game's output for a while and then reads
# again: the tmux server is stopped while the game is made to redraw its whole
# view over and over, until its writes back up and block. Once the terminal
# reads again the game goes on where it was, and Escape quits as ever. And a
# game held up so is still ended by SIGTERM at once, with the terminal's
# settings put back, instead of waiting for a terminal that may never read;
# and another signal ends it as that signal does, the last picture the first
# thing the terminal reads when it reads again.
source "$(dirname "$0")/../support/tmux.sh"

write_walled_cells 1

start_shell
run
wait_game
pid=$(program_pid)
stall_terminal "$pid"
kill -CONT "$server"

kill -0 "$pid" 2>/dev/null || fail "the game died while the terminal was not reading"
[[ ! -e $WORK/status ]] || fail "the game ended with status $(cat "$WORK/status")"
echo "while the terminal did not read, the game waited in: $blocked"
# Going on: it answers a window too narrow with the notice, and a window wide
# enough again with its picture.
tmx resize-window -t e2e -x 79 -y 25
wait_for 'QUORVEX needs a terminal of 80x24'
tmx resize-window -t e2e -x 80 -y 25
expect_row 1 "${walled[0]}"
expect_row 23 "${walled[22]}"
wait_match "^Lives = [0-9]+; Score = 0; Stage = 1"
tmx send-keys -t e2e Escape
expect_exit 0

# end_stalled SIG: a game held up by its terminal is sent SIG, and must end
# before the terminal reads again.
end_stalled() {
    local ended=yes pid
    run
    wait_game
    pid=$(program_pid)
    stall_terminal "$pid"
    kill -s "$1" "$pid"
    wait_status || ended=no
    kill -CONT "$server"
    [[ $ended == yes ]] || fail "SIG$1 did not end a game held up by its terminal"
}

end_stalled TERM
[[ $(cat "$WORK/status") == 255 ]] || fail "status $(cat "$WORK/status"), expected 255"
cmp -s "$WORK/before" "$WORK/after" || fail "stty -g changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"

# Any other signal that ends the game ends it as that signal does, whatever
# the terminal takes: its modes are put back at once, and what it had not read
# is dropped, so that once it reads again it leaves the alternate screen and
# shows the last picture.
end_stalled USR1
expect_exit $((128 + $(kill -l USR1)))
wait_match "^Lives = [0-9]+; Score = 0; Stage = 1"
wait_for 'User defined signal 1'
