# Closing the window under the program ends it with status 255 at once,
# whatever it was doing, instead of leaving it spinning on a dead terminal.
source "$(dirname "$0")/../support/tmux.sh"

start_shell
run_outliving_window
wait_demo
tmx kill-server
wait_status || { echo "FAIL: the program went on after its window closed" >&2; exit 1; }
[[ $(cat "$WORK/status") == 255 ]] || { echo "FAIL: status $(cat "$WORK/status"), expected 255" >&2; exit 1; }
