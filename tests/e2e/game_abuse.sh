# Ten thousand random bytes typed into the game, with the strings and
# fragments a terminal or a careless paste can send: unterminated OSC, DCS and
# CSI sequences, NUL, 0xFF, Escape bytes in the middle of bursts, broken UTF-8.
# No burst ends in an Escape and no two Escape bytes meet, so none of it is an
# Escape key (a lone one, or one of a run), and none holds
# the terminal's own break and suspend keys, which are signals: the game must
# take it all, still be playing afterwards, and quit on a real Escape typed
# after a pause, leaving the terminal as it was.
source "$(dirname "$0")/../support/tmux.sh"

# Cells walled in one by one: nothing can move or be hit, whatever is typed.
write_walled_cells 1

fragments=("1b 5d 32 3b" "1b 50 71" "1b 5b 31 3b" "1b 5f" "9d" "90" "9b 33" "00" "ff" "1b"
    "c3" "e2 82" "f0 9f 98" "80 bf" "07" "1b 5c" "0d 0a 09 08 7f")
# One burst: random bytes with fragments among them, never ending in Escape.
burst() {
    local bytes=() byte
    for byte in $(od -An -v -tx1 -N "$1" /dev/urandom); do
        case $byte in
        03 | 1a | 1c) byte=20 ;;
        esac
        bytes+=("$byte")
        if ((RANDOM % 12 == 0)); then
            bytes+=(${fragments[RANDOM % ${#fragments[@]}]})
        fi
    done
    [[ ${bytes[-1]} != 1b ]] || bytes[-1]=78
    local i
    for ((i = 1; i < ${#bytes[@]}; i++)); do
        [[ ${bytes[i]} != 1b || ${bytes[i - 1]} != 1b ]] || bytes[i]=78
    done
    echo "${bytes[@]}"
}

start_shell
run
wait_game
pid=$(program_pid)
before=$(bytes_read "$pid")
typed=0
while ((typed < 10000)); do
    chunk=($(burst 300))
    tmx send-keys -t e2e -H "${chunk[@]}"
    typed=$((typed + ${#chunk[@]}))
done

# Still playing: alive, its picture and status line in place, and answering
# keys. The pause before Escape starts once the game has read every byte.
wait_read "$pid" $((before + typed))
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the game died under the bytes"
[[ ! -e $WORK/status ]] || fail "the game ended with status $(cat "$WORK/status")"
expect_row 1 "${walled[0]}"
expect_row 23 "${walled[22]}"
wait_for 'Stage = 1'
tmx send-keys -t e2e Escape
expect_exit 0
