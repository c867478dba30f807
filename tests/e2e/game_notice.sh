# Escape behind the small-terminal notice ends the game at once, with status
# 0 and the terminal given back, on the end screen too. A maze of one row and
# its status line fit a terminal of two rows, but the end screen's credits do
# not: the notice comes up in the pause after the first of them, where the
# clock that would end the pause stands still, and Escape ends the game there
# without another line.
source "$(dirname "$0")/../support/tmux.sh"

# The ship and every alien on the one free cell: the game is lost in three hits.
write_stage 1 " "
start_shell
tmx resize-window -t e2e -x 80 -y 2
record
run
wait_for 'QUORVEX needs a terminal of 80x3'
tmx send-keys -t e2e Escape
expect_exit 0
# The last picture is the end screen as far as it came.
wait_for 'QUORVEX'
! recorded 'Game by: Xalbinor' || fail "the credits went on after Escape"
