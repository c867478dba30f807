# The first stage comes up with the status line below it, and Escape ends the
# game at once with status 0, leaving the picture as it was.
source "$(dirname "$0")/gamelib.sh"

maze=(
    "##########"
    "#        #"
    "# ###### #"
    "#        #"
    "##########"
)
write_stage 1 "${maze[@]}"
start_shell
run_game
wait_for 'Lives = 3; Score = 0; Stage = 1'
expect_row 6 'Lives = 3; Score = 0; Stage = 1'

# The actors stand on free cells only: with them blanked out, the maze is as in the file.
for r in 1 2 3 4 5; do
    shown=$(pane_row "$r" | tr 'SA' '  ')
    [[ "$shown" == "$(sed 's/ *$//' <<<"${maze[r - 1]}")" ]] ||
        fail "row $r shows '$shown' over the maze '${maze[r - 1]}'"
done
# The aliens are drawn after the status line, so they may come a moment later.
for ((i = 0; i < WAIT_STEPS; i++)); do
    aliens=$(screen | head -5 | tr -cd 'A' | wc -c)
    ((aliens == 0)) || break
    sleep 0.05
done
((aliens >= 1 && aliens <= 5)) || fail "$aliens aliens in sight"

tmx send-keys -t e2e Escape
expect_exit 0
expect_row 6 'Lives = 3; Score = 0; Stage = 1'
expect_row 1 '##########'
