# On a stage whose only free cell holds the ship and every alien, the ship is
# hit each time its invincibility runs out; the third hit ends the game with
# the "Game Over" screen and status 0. Each count of lives shows for two
# seconds only, so the status line is read back from a recording of the pane.
# Escape on the end screen only cuts its pauses short.
source "$(dirname "$0")/../support/tmux.sh"

write_stage 1 "###" "# #" "###"
start_shell
record
run
expect_exit 0
expect_row 1 'Game Over'
expect_row 2 ''
expect_row 3 'QUORVEX'
expect_row 4 ''
expect_row 5 'Game by: Xalbinor'
expect_row 6 ''
expect_row 7 'August 24, 1998'

wait_recorded 'August 24, 1998'
statuses=$(replay_row 4 | grep -xE 'Lives = [0-9]+; Score = [0-9]+; Stage = [0-9]+' | uniq)
[[ $statuses == $'Lives = 3; Score = 0; Stage = 1\nLives = 2; Score = 0; Stage = 1\nLives = 1; Score = 0; Stage = 1' ]] ||
    fail "the status line read, in turn: $statuses"

# Where the terminal is large enough, Escape on the end screen only cuts its
# pauses short: every line still comes, and the status is 0.
run
wait_playing
wait_for 'Game Over'
tmx send-keys -t e2e Escape Escape Escape
expect_exit 0
expect_row 1 'Game Over'
expect_row 3 'QUORVEX'
expect_row 5 'Game by: Xalbinor'
expect_row 7 'August 24, 1998'
