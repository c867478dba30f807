# Ctrl+Z hands the terminal back to the shell as it was; fg brings the
# program back with its whole view redrawn and its clock where it stopped.
source "$(dirname "$0")/../support/tmux.sh"

start_shell
run alone
wait_demo
tmx send-keys -t e2e q
wait_for 'keys 1 last 113'

before=$(shown_clock)
tmx send-keys -t e2e C-z
wait_format '#{alternate_on}' 0
wait_for 'Stopped'
wait_format '#{cursor_flag}' 1
sleep 3
tmx send-keys -t e2e -l 'fg'
note_exit
tmx send-keys -t e2e Enter
wait_playing
wait_for 'QUORVEX terminal check'
wait_for 'hostile: ←]2;x ←[2J ¢2J end'
wait_for 'keys 1 last 113'
after=$(shown_clock)
((after - before < 20)) || fail "the clock ran on while stopped: $before -> $after tenths"

# Raw mode is back: a key reaches the program at once, unechoed.
tmx send-keys -t e2e z
wait_for 'keys 2 last 122'
tmx send-keys -t e2e Escape
expect_exit 0
