# A stage_1.txt that opens but cannot be read (a link to the game's own
# memory, whose first page is not there) ends the game with "Trouble reading
# file" and status 1.
source "$(dirname "$0")/../support/tmux.sh"

ln -s /proc/self/mem "$STAGES/stage_1.txt"
start_shell
run
expect_exit 1
wait_for 'Trouble reading file'
