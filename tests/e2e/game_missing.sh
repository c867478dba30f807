# Without stage_1.txt the game ends at once with status 0 and leaves the
# terminal as it was: nothing drawn, the settings unchanged.
source "$(dirname "$0")/../support/tmux.sh"

only_prompts() {
    ! screen | grep -v '^\$ *$' | grep -q .
}

start_shell
run
expect_exit 0
# Only the shell's prompts are on the pane, once the clear before the run has reached it.
wait_until only_prompts || fail "the game drew something"
