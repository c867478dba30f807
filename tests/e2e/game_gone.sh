# The window closes under the game: its session killed, the whole tmux server
# killed, or the server killed while the game is blocked writing to it. Each
# time the game ends at once with status 255 instead of spinning on a
# terminal that is no longer there.
source "$(dirname "$0")/gamelib.sh"

write_stage 1 "##########" "#        #" "# ###### #" "#        #" "##########"

for how in kill-session kill-server stalled; do
    rm -f "$WORK/status" "$WORK/pid"
    start_shell
    # The notes are taken by a wrapper that outlives the window.
    tmx send-keys -t e2e -l "cd $STAGES; sh -c \"trap '' HUP; sh -c 'echo \\\$\\\$ > $WORK/pid; exec $GAME'; echo \\\$? > $WORK/exit; mv $WORK/exit $WORK/status\""
    tmx send-keys -t e2e Enter
    wait_for 'Lives = 3; Score = 0; Stage = 1'
    pid=$(game_pid)
    case $how in
    kill-session) tmx kill-session -t e2e ;;
    kill-server) tmx kill-server ;;
    stalled)
        stall_terminal "$pid"
        kill -KILL "$server"
        ;;
    esac
    if ! wait_status; then
        kill -KILL "$pid" 2>/dev/null || true
        echo "FAIL ($how): the game went on after its window closed" >&2
        exit 1
    fi
    [[ $(cat "$WORK/status") == 255 ]] || { echo "FAIL ($how): status $(cat "$WORK/status"), expected 255" >&2; exit 1; }
done
