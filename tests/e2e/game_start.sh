# The first stage comes up with the status line below it, and Escape ends the
# game at once with status 0, leaving the picture as it was.
#
# First in a terminal one column too narrow: behind the notice the game clock
# holds from the first picture on, so the picture Escape leaves is the first
# one exactly, however slowly the test goes. Then live, in a terminal of full
# size, on a stage where nothing moves.
source "$(dirname "$0")/../support/tmux.sh"

write_walled_cells 1
status_row=$((${#walled[@]} + 1))

# The actors stand on free cells only: with them blanked out, the maze is as in
# the file; and between one and five aliens are in sight (some may share a cell).
expect_first_stage() {
    local picture r shown aliens
    picture=$(screen)
    for ((r = 1; r < status_row; r++)); do
        shown=$(sed -n "${r}p" <<<"$picture" | tr 'SA' '  ' | sed 's/ *$//')
        [[ $shown == "$(sed 's/ *$//' <<<"${walled[r - 1]}")" ]] ||
            fail "row $r shows '$shown' over the maze '${walled[r - 1]}'"
    done
    aliens=$(head -n $((status_row - 1)) <<<"$picture" | tr -cd 'A' | wc -c)
    ((aliens >= 1 && aliens <= 5)) || fail "$aliens aliens in sight"
}

aliens_in_sight() {
    screen | head -n $((status_row - 1)) | grep -q A
}

start_shell
tmx resize-window -t e2e -x 79 -y 25
run
wait_playing
wait_for "QUORVEX needs a terminal of 80x$status_row — this one is 79x25"
tmx send-keys -t e2e Escape
expect_exit 0
expect_row "$status_row" 'Lives = 3; Score = 0; Stage = 1'
expect_row 1 "${walled[0]}"
expect_first_stage

tmx resize-window -t e2e -x 80 -y 25
run
wait_game
wait_until aliens_in_sight || fail "no alien in sight"
expect_first_stage
# An alien placed on the ship's own cell may have cost a life by now.
status='^Lives = [1-3]; Score = 0; Stage = 1$'
[[ $(pane_row "$status_row") =~ $status ]] ||
    fail "row $status_row is '$(pane_row "$status_row")', not the status line"
tmx send-keys -t e2e Escape
expect_exit 0
wait_match "$status"
expect_row 1 "${walled[0]}"
