# A stage_1.txt that opens but cannot be read (a directory) ends the game
# with "Trouble reading file" and status 1.
source "$(dirname "$0")/gamelib.sh"

mkdir "$STAGES/stage_1.txt"
start_shell
run_game
wait_for 'Trouble reading file'
expect_exit 1
