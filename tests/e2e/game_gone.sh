# The window closes under the game: its session killed, the whole tmux server
# killed, or the server killed while the game is blocked writing to it. Each
# time the game ends at once with status 255 instead of spinning on a
# terminal that is no longer there.
source "$(dirname "$0")/../support/tmux.sh"

# A maze where nothing moves: on a ring the aliens catch the ship, and a game
# left alone for ten seconds, as under load, would be lost and end by itself.
write_walled_cells 1

for how in kill-session kill-server stalled; do
    start_shell
    run_outliving_window
    wait_game
    pid=$(program_pid)
    case $how in
    kill-session) tmx kill-session -t e2e ;;
    kill-server) tmx kill-server ;;
    stalled)
        stall_terminal "$pid"
        kill -KILL "$server"
        ;;
    esac
    wait_status || { echo "FAIL ($how): the game went on after its window closed" >&2; exit 1; }
    [[ $(cat "$WORK/status") == 255 ]] || { echo "FAIL ($how): status $(cat "$WORK/status"), expected 255" >&2; exit 1; }
done
