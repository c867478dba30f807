# Job control as a player uses it in an interactive shell: the game started
# in the background waits there, untouched, until fg; Ctrl+Z then bg leaves it
# waiting again, and fg brings it back playing; so does a kill -STOP, bg and
# fg. Each time it then quits on Escape with status 0, the terminal as it was.
source "$(dirname "$0")/../support/tmux.sh"

# A maze where nothing moves: on a ring the aliens catch the ship, and a game
# left alone for ten seconds, as under load, would be lost and end by itself.
write_walled_cells 1
start_shell

# The state letter of a process (R, S, T, ...).
state() {
    sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null || echo gone
}

# How often the process has been switched out: it moves on whenever it ran.
switches() {
    awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "/proc/$1/status" 2>/dev/null
}

stopped_after() {
    [[ $(state "$1") == T ]] && (($(switches "$1") > ${2:--1}))
}

# wait_stopped PID [SWITCHES]: the game stands stopped, having run since it
# was switched out SWITCHES times.
wait_stopped() {
    wait_until stopped_after "$@" || fail "the game is not stopped after running on (state $(state "$1"))"
}

bring_back() {
    tmx send-keys -t e2e -l 'fg'
    note_exit
    tmx send-keys -t e2e Enter
    wait_game
    tmx send-keys -t e2e Escape
    expect_exit 0
}

# Started with &: it stops for the terminal before it draws anything.
rm -f "$WORK/status" "$WORK/pid"
tmx send-keys -t e2e -l "clear; cd $STAGES; stty -g > $WORK/before; sh -c 'echo \$\$ > $WORK/pid; exec $PROGRAM' &"
tmx send-keys -t e2e Enter
pid=$(program_pid)
wait_stopped "$pid"
[[ $(tmx display -p -t e2e '#{alternate_on}') == 0 ]] || fail "the game took the screen in the background"
bring_back

# Ctrl+Z, then bg: it runs on only to stop again for the terminal.
run alone
wait_game
pid=$(program_pid)
tmx send-keys -t e2e C-z
wait_format '#{alternate_on}' 0
wait_stopped "$pid"
ran=$(switches "$pid")
tmx send-keys -t e2e -l 'bg' && tmx send-keys -t e2e Enter
wait_stopped "$pid" "$ran"
[[ $(tmx display -p -t e2e '#{alternate_on}') == 0 ]] || fail "the game took the screen in the background"
bring_back

# Stopped by a signal it cannot catch, then bg and fg.
run alone
wait_game
pid=$(program_pid)
kill -STOP "$pid"
wait_stopped "$pid"
ran=$(switches "$pid")
tmx send-keys -t e2e -l 'bg' && tmx send-keys -t e2e Enter
wait_stopped "$pid" "$ran"
bring_back
