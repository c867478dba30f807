# Closing the window under the program ends it with status 255 at once,
# whatever it was doing, instead of leaving it spinning on a dead terminal.
source "$(dirname "$0")/../support/tmux.sh"

start_shell
# The notes are taken by a wrapper that outlives the window.
tmx send-keys -t e2e -l "sh -c \"trap '' HUP; sh -c 'echo \\\$\\\$ > $WORK/pid; exec $DEMO'; echo \\\$? > $WORK/exit; mv $WORK/exit $WORK/status\""
tmx send-keys -t e2e Enter
wait_for 'keys 0 last -1'
tmx kill-server
wait_status || { echo "FAIL: the program went on after its window closed" >&2; exit 1; }
[[ $(cat "$WORK/status") == 255 ]] || { echo "FAIL: status $(cat "$WORK/status"), expected 255" >&2; exit 1; }
