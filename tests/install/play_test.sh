# The launcher, installed or in the build, started from the shell in tmux as
# a player would: it becomes the game beside it in the folder of the stages
# that come with it, or in a folder of the player's own, and Escape ends the
# game with the terminal as it was.
#
#   play_test.sh path/to/quorvex-play path/to/quorvex_replay STAGES-FOLDER
source "$(dirname "$0")/../support/tmux.sh"

GAME="$(dirname "$PROGRAM")/quorvex"
BUNDLED=$(realpath "${3:?usage: $0 path/to/quorvex-play path/to/quorvex_replay STAGES-FOLDER}")
mkdir "$WORK/mine"
printf '3 12\n############\n#          #\n############\n' >"$WORK/mine/stage_1.txt"

# status_under ROW: the picture now, in $picture, shows the game's first
# status line on row ROW.
status_under() {
    picture=$(screen)
    [[ $(sed -n "$1p" <<<"$picture" | sed 's/ *$//') == 'Lives = 3; Score = 0; Stage = 1' ]]
}

# expect_game FOLDER STAGE: the game runs in FOLDER, has replaced the launcher
# (the pid noted before it started), and shows STAGE's maze above its status
# line, in one picture: left alone, the game is soon lost to its aliens.
expect_game() {
    local pid rows r shown picture
    wait_format '#{alternate_on}' 1
    pid=$(cat "$WORK/pid")
    [[ $(readlink "/proc/$pid/exe") == "$GAME" ]] ||
        fail "process $pid is $(readlink "/proc/$pid/exe"), not the game $GAME"
    [[ $(readlink "/proc/$pid/cwd") == "$1" ]] || fail "the game plays in $(readlink "/proc/$pid/cwd"), not $1"
    rows=$(head -1 "$2" | cut -d' ' -f1)
    wait_until status_under $((rows + 1)) || fail "no status line under the maze of $2"
    # The actors stand on free cells only: with them blanked out, the maze is as in the file.
    for ((r = 1; r <= rows; r++)); do
        shown=$(sed -n "${r}p" <<<"$picture" | tr 'SA' '  ' | sed 's/ *$//')
        [[ $shown == "$(sed -n "$((r + 1))p" "$2" | sed 's/ *$//')" ]] ||
            fail "row $r shows '$shown' over the maze of $2"
    done
}

start_shell
# From a folder with no stages: the launcher plays the ones that come with it.
run_from "$WORK"
expect_game "$BUNDLED" "$BUNDLED/stage_1.txt"
tmx send-keys -t e2e Escape
expect_exit 0

# A folder given relative to where the launcher is started.
run_from "$WORK" mine
expect_game "$WORK/mine" "$WORK/mine/stage_1.txt"
tmx send-keys -t e2e Escape
expect_exit 0
