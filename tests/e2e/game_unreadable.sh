# A stage_1.txt that opens but cannot be read (a directory) ends the game
# with "Trouble reading file" and status 1.
source "$(dirname "$0")/../support/tmux.sh"

mkdir "$STAGES/stage_1.txt"
start_shell
run
expect_exit 1
wait_for 'Trouble reading file'
