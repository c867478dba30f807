# Without a terminal the program says so on standard error and ends with
# status 1, having written nothing to standard output. Its terminal type is
# one it plays on, or it would refuse that first.
source "$(dirname "$0")/../support/tmux.sh"

status=0
TERM=xterm-256color "$PROGRAM" </dev/null >"$WORK/out" 2>"$WORK/err" || status=$?
[[ $status == 1 ]] || { echo "FAIL: status $status, expected 1" >&2; exit 1; }
[[ ! -s $WORK/out ]] || { echo "FAIL: wrote to standard output: $(cat -v "$WORK/out")" >&2; exit 1; }
grep -q 'must be a terminal' "$WORK/err" || { echo "FAIL: no message: $(cat "$WORK/err")" >&2; exit 1; }
[[ $(wc -l <"$WORK/err") == 1 ]] || { echo "FAIL: the message is not one line" >&2; exit 1; }
