# The last picture stays exactly once, readable, with the prompt right under
# it, whether or not the terminal has an alternate screen: tmux with its
# alternate screen on and off, and GNU screen with altscreen off (its default)
# and on, each in a terminal of 80x25 and of 100x40. TERMINALS picks some of
# them ("tmux:on screen:off"); all by default.
source "$(dirname "$0")/../support/tmux.sh"

terminals=(${TERMINALS:-tmux:on tmux:off screen:off screen:on})
if [[ " ${terminals[*]} " == *" screen:"* ]] && ! command -v screen >/dev/null; then
    echo "FAIL: GNU screen is not installed" >&2
    exit 1
fi
export SCREENDIR="$WORK/screens"
mkdir -m 700 "$SCREENDIR"
cleanup_screens() {
    command screen -S quorvex -X quit >/dev/null 2>&1 || true
    cleanup
}
trap cleanup_screens EXIT

# 23 rows of 79, each row told apart by its wall letters, so that a row
# shown twice or out of place shows.
maze=("$(printf 'T%.0s' {1..79})")
for letter in {a..u}; do
    maze+=("$letter$(printf ' %.0s' {1..77})$letter")
done
maze+=("$(printf 'B%.0s' {1..79})")
write_stage 1 "${maze[@]}"

# Wait, a bounded while, for a file to be written.
wait_file() {
    wait_until test -s "$1" || fail "$1 was never written"
}

# The terminal's contents after the game, trailing blanks cut.
contents() {
    if [[ $1 == screen ]]; then
        rm -f "$WORK/copy"
        command screen -S quorvex -X hardcopy "$WORK/copy"
        wait_file "$WORK/copy"
        cat "$WORK/copy"
    else
        screen
    fi | sed 's/ *$//'
}

check() {
    local where=$1 shown first=0 i
    # The actors blanked out of the maze: they stand on free cells only.
    shown=$(contents "$2" | sed '/^Lives = /!y/SA/  /; s/ *$//')
    mapfile -t rows <<<"$shown"
    for ((i = 0; i < ${#rows[@]}; i++)); do
        if [[ ${rows[i]} == "${maze[0]}" ]]; then
            first=$((i + 1))
            break
        fi
    done
    ((first > 0)) || fail "$where: the last picture is not there: $shown"
    for ((i = 0; i < ${#maze[@]}; i++)); do
        [[ ${rows[first - 1 + i]} == "${maze[i]}" ]] ||
            fail "$where: row $((first + i)) shows '${rows[first - 1 + i]}', expected '${maze[i]}'"
        [[ $(grep -cxF -- "${maze[i]}" <<<"$shown") == 1 ]] || fail "$where: maze row $((i + 1)) shown more than once"
    done
    # An alien placed on the ship may have cost a life by the time Escape came.
    [[ ${rows[first - 1 + ${#maze[@]}]} =~ ^Lives\ =\ [0-9]+\;\ Score\ =\ 0\;\ Stage\ =\ 1$ ]] ||
        fail "$where: the status line is '${rows[first - 1 + ${#maze[@]}]}'"
    [[ ${rows[first + ${#maze[@]}]} == '$' ]] || fail "$where: no prompt under the picture: '${rows[first + ${#maze[@]}]}'"
}

base=$SOCKET
for terminal in "${terminals[@]}"; do
    for size in 80x25 100x40; do
        where="$terminal $size"
        kind=${terminal%:*}
        alternate=${terminal#*:}
        # A server of its own each time: a new one on a socket just given up may fail to start.
        SOCKET="$base-$kind-$alternate-$size"
        shell="env LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
        if [[ $kind == screen ]]; then
            echo "altscreen $alternate" >"$WORK/screenrc"
            shell="env PS1='$ ' screen -c $WORK/screenrc -S quorvex $shell"
        fi
        tmx new-session -d -s e2e -x "${size%x*}" -y "${size#*x}" "$shell"
        server=$(tmx display -p '#{pid}')
        tmx set -g escape-time 0
        tmx set -g status off
        tmx set -g window-size manual
        [[ $kind == screen ]] || tmx set -g alternate-screen "$alternate"
        wait_for '$'
        # Something on the screen already, as a player's shell has.
        tmx send-keys -t e2e -l "stty size > $WORK/size; seq 1 8" && tmx send-keys -t e2e Enter
        wait_file "$WORK/size"
        [[ $(cat "$WORK/size") == "${size#*x} ${size%x*}" ]] || fail "$where: the terminal is $(cat "$WORK/size")"
        rm -f "$WORK/size"
        run
        wait_match 'Lives = [0-9]+; Score = 0; Stage = 1'
        tmx send-keys -t e2e Escape
        wait_status || fail "$where: the game did not end"
        [[ $(cat "$WORK/status") == 0 ]] || fail "$where: status $(cat "$WORK/status")"
        cmp -s "$WORK/before" "$WORK/after" || fail "$where: stty -g changed"
        check "$where" "$kind"
        command screen -S quorvex -X quit >/dev/null 2>&1 || true
        stop_server
    done
done
