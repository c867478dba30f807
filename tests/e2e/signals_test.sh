# Ctrl+C, the quit key, SIGHUP and SIGTERM end the program with status 255,
# the terminal settings restored and the last picture left on the screen.
source "$(dirname "$0")/../support/tmux.sh"

start_shell

for how in C-c 'C-\' HUP TERM; do
    run
    wait_demo
    end_by "$how"
    expect_exit 255
    wait_for 'QUORVEX terminal check'
done
