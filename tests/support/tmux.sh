# Shared by the end-to-end tests. Each test gets its own tmux server with one
# 80x25 pane running a plain interactive shell; the stand-in program runs in
# that shell like a player would start the game. Every wait is bounded.
set -euo pipefail

DEMO=${1:?usage: $0 path/to/termdemo}
SOCKET="quorvex-$(basename "$0" .sh)-$$"
WORK=$(mktemp -d)
WAIT_STEPS=200 # of 50 ms: ten seconds at most for anything to show

tmx() {
    tmux -L "$SOCKET" -f /dev/null "$@"
}

cleanup() {
    tmx kill-server 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

screen() {
    tmx capture-pane -p -t e2e
}

fail() {
    echo "FAIL: $*" >&2
    echo "---- the pane shows:" >&2
    screen >&2 || true
    exit 1
}

# Wait until the pane shows the text (a fixed string).
wait_for() {
    local i
    for ((i = 0; i < WAIT_STEPS; i++)); do
        if screen | grep -qF -- "$1"; then
            return 0
        fi
        sleep 0.05
    done
    fail "the pane never showed '$1'"
}

# Wait until a tmux format (e.g. #{alternate_on}) has the value.
wait_format() {
    local i
    for ((i = 0; i < WAIT_STEPS; i++)); do
        if [[ $(tmx display -p -t e2e "$1") == "$2" ]]; then
            return 0
        fi
        sleep 0.05
    done
    fail "$1 never became '$2' (it is '$(tmx display -p -t e2e "$1")')"
}

# Start the server; the shell runs in the given locale (UTF-8 unless told).
start_shell() {
    export TERM="${TERM:-xterm-256color}"
    tmx new-session -d -s e2e -x 80 -y 25 \
        "env LC_ALL=${1:-C.UTF-8} PS1='$ ' bash --norc --noprofile -i"
    tmx set -g escape-time 0
    tmx set -g status off
    tmx set -g window-size manual
    wait_for '$'
}

# Run the program from the shell, noting its pid, its exit status and the
# terminal settings before and after, and wait until it has drawn. With
# "alone" the notes after it are left to note_exit, for a run that is
# stopped on the way (the shell would go on with the list at once).
run_demo() {
    launch . "$DEMO" "${1:-}"
    wait_for 'keys 0 last -1'
}

# launch DIR PROGRAM [alone]: start PROGRAM from the shell in DIR, as the
# shell's own job, with the notes run_demo describes.
launch() {
    rm -f "$WORK/status" "$WORK/pid"
    tmx send-keys -t e2e -l "clear; cd $1; stty -g > $WORK/before; sh -c 'echo \$\$ > $WORK/pid; exec $2'"
    if [[ ${3:-} != alone ]]; then
        note_exit
    fi
    tmx send-keys -t e2e Enter
}

note_exit() {
    tmx send-keys -t e2e -l "; echo \$? > $WORK/exit; stty -g > $WORK/after; mv $WORK/exit $WORK/status"
}

# Wait, a bounded while, for the program's exit status to be noted; false if it never is.
wait_status() {
    local i
    for ((i = 0; i < WAIT_STEPS; i++)); do
        [[ -s $WORK/status ]] && return 0
        sleep 0.05
    done
    return 1
}

# Wait for the program to end; check its status and that the terminal
# settings are back as they were.
expect_exit() {
    wait_status || fail "the program did not end"
    [[ $(cat "$WORK/status") == "$1" ]] || fail "status $(cat "$WORK/status"), expected $1"
    cmp -s "$WORK/before" "$WORK/after" || fail "stty -g changed: $(cat "$WORK/before") -> $(cat "$WORK/after")"
    wait_format '#{alternate_on}' 0
    wait_format '#{cursor_flag}' 1
}

# Tenths of a second on the program's clock, as its status row shows it.
shown_clock() {
    screen | sed -n 's/.*clock \([0-9]*\)\.\([0-9]\).*/\1\2/p' | head -1 | sed 's/^0*\(.\)/\1/'
}
