# Ctrl+C, the quit key, SIGHUP and SIGTERM end the program with status 255,
# the terminal settings restored and the last picture left on the screen.
source "$(dirname "$0")/../support/tmux.sh"

start_shell

for how in C-c 'C-\' HUP TERM; do
    run
    wait_demo
    case $how in
    C-*) tmx send-keys -t e2e "$how" ;;
    *) kill -s "$how" "$(program_pid)" ;;
    esac
    expect_exit 255
    wait_for 'QUORVEX terminal check'
done
