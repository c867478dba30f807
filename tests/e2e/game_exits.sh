# Every way the game can end leaves the terminal's settings as they were, with
# the status the README gives: the won end screen, a refused stage file, Ctrl+C
# and Ctrl+\, SIGHUP and SIGTERM, and Escape after Ctrl+Z and fg. (Escape, the
# lost end screen and a read error have tests of their own.)
source "$(dirname "$0")/../support/tmux.sh"

# The status line of a game on stage 1 that has scored nothing, whatever the lives.
status='Lives = [0-9]+; Score = 0; Stage = 1'

# One row, all free: every way along it is a blind alley, so the aliens stay
# where they are, and a ship that sweeps it firing shoots them all.
gallery="                    "
start_shell

# Won: right along the row and back, firing all the way, until the game
# ends; no stage 2. An alien the ship passed while invincible, or that a slow
# machine let it reach before the bullets, is met on a later sweep.
write_stage 1 "$gallery"
run
wait_game
for way in d a d a d a d a; do
    status_noted && break
    tmx send-keys -t e2e "$way"
    for ((i = 0; i < 50; i++)); do
        status_noted && break
        tmx send-keys -t e2e Space
        sleep 0.05
    done
done
expect_exit 0
wait_for 'Congradulations!'
wait_for 'August 24, 1998'

# Refused: a maze of no rows, with a message and status 1.
printf '0 5\n' >"$STAGES/stage_1.txt"
run
expect_exit 1
wait_for 'stage_1.txt: the maze has no rows or no columns'

# Break keys and signals: status 255 with the last picture left on the screen.
write_walled_cells 1
for how in C-c 'C-\' HUP TERM; do
    run
    wait_game
    end_by "$how"
    expect_exit 255
    wait_match "$status"
    expect_row 1 "${walled[0]}"
done

# Suspended and brought back, then Escape.
run alone
wait_game
tmx send-keys -t e2e C-z
wait_format '#{alternate_on}' 0
wait_for 'Stopped'
tmx send-keys -t e2e -l 'fg'
note_exit
tmx send-keys -t e2e Enter
wait_game
tmx send-keys -t e2e Escape
expect_exit 0
