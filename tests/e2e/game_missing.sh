# Without stage_1.txt the game ends at once with status 0 and leaves the
# terminal as it was: nothing drawn, the settings unchanged.
source "$(dirname "$0")/gamelib.sh"

start_shell
run_game
expect_exit 0
# Only the shell's prompts are on the pane.
if screen | grep -v '^\$ *$' | grep -q .; then
    fail "the game drew something"
fi
