# On a stage whose only free cell holds the ship and every alien, the ship is
# hit each time its invincibility runs out; the third hit ends the game with
# the "Game Over" screen and status 0.
source "$(dirname "$0")/gamelib.sh"

write_stage 1 "###" "# #" "###"
start_shell
run_game
wait_for 'Lives = 3; Score = 0; Stage = 1'
wait_for 'Lives = 2; Score = 0; Stage = 1'
wait_for 'Lives = 1; Score = 0; Stage = 1'
wait_for 'Game Over'
wait_for 'August 24, 1998'
expect_exit 0
expect_row 1 'Game Over'
expect_row 2 ''
expect_row 3 'QUORVEX'
expect_row 4 ''
expect_row 5 'Game by: Xalbinor'
expect_row 6 ''
expect_row 7 'August 24, 1998'
