# What the player sees: stage bytes that a terminal would take as commands
# show as glyphs and command nothing; a terminal too small for the view gets
# a notice naming the size needed, its lines broken at spaces to fit, and the
# game clock holds still meanwhile;
# a resize redraws the whole view; the last picture stays after exit.
source "$(dirname "$0")/../support/tmux.sh"

# clock_past TENTHS: the stand-in's clock shows TENTHS or more.
clock_past() {
    local now
    now=$(shown_clock)
    ((now >= $1))
}

start_shell
run
wait_demo

hostile='hostile: ←]2;x ←[2J ¢2J end'
wait_for "$hostile"
wait_for 'glyphs: ☺←⌂█ß'
wait_for '╔════════════════════════╗'
wait_for 'QUORVEX terminal check'
[[ $(tmx display -p -t e2e '#{pane_title}') != x ]] || fail "the window was retitled"
wait_format '#{cursor_flag}' 0

# Too narrow and too short: the notice instead of a broken picture. The notice
# clears the screen, so what shows after it is drawn anew.
before=$(shown_clock)
tmx resize-window -t e2e -x 70 -y 20
wait_for 'QUORVEX needs a terminal of 80x12 — this one is 70x20'
sleep 3
tmx resize-window -t e2e -x 80 -y 25
wait_for "$hostile"
wait_for 'QUORVEX terminal check'
after=$(shown_clock)
((after - before < 20)) || fail "the clock ran on behind the notice: $before -> $after tenths"

# Exactly tall enough plays: the clock goes on being drawn, with no notice.
# One row less does not. Keys reach the game behind the notice.
tmx resize-window -t e2e -x 80 -y 12
at=$(shown_clock)
wait_until clock_past $((at + 10)) || fail "the clock stood still in 80x12"
! shows 'QUORVEX needs' || fail "80x12 got the notice"
wait_for 'keys 0 last -1'
tmx resize-window -t e2e -x 80 -y 11
wait_for 'QUORVEX needs a terminal of 80x12 — this one is 80x11'
tmx send-keys -t e2e w
# A narrow terminal gets the notice broken at spaces, never inside a word.
tmx resize-window -t e2e -x 30 -y 25
wait_for 'this one is 30x25.'
expect_row 1 'QUORVEX needs a terminal of'
expect_row 2 '80x12 — this one is 30x25.'
expect_row 3 'Make it larger to play on, or'
expect_row 4 'press Escape to quit.'
tmx resize-window -t e2e -x 80 -y 25
wait_for 'keys 1 last 119'
wait_for "$hostile"

tmx send-keys -t e2e Escape
expect_exit 0
# The last picture stays on the normal screen, above the prompt.
wait_for 'QUORVEX terminal check'
wait_for "$hostile"
wait_for 'keys 1 last 119'
wait_match '^\$ *$'
picture=$(screen)
[[ $(grep -n 'keys 1 last 119' <<<"$picture" | cut -d: -f1) -lt $(grep -n '^\$ *$' <<<"$picture" | tail -1 | cut -d: -f1) ]] ||
    fail "the prompt is not below the picture"

# Escape quits from behind the notice too, though the game clock stands still.
tmx resize-window -t e2e -x 80 -y 25
run
wait_demo
tmx resize-window -t e2e -x 60 -y 25
wait_for 'QUORVEX needs a terminal of 80x12 — this one is 60x25'
tmx send-keys -t e2e Escape
expect_exit 0

# And in a wait that reads no keys, as the end screen's pause does: behind
# the notice Escape still quits at once, though the clock that would end the
# wait stands still, and behind more keys than the game has room for.
tmx resize-window -t e2e -x 80 -y 25
run
wait_demo
tmx send-keys -t e2e p
wait_for 'pausing'
tmx resize-window -t e2e -x 60 -y 25
wait_for 'QUORVEX needs a terminal of 80x13 — this one is 60x25'
tmx send-keys -t e2e -l "$(printf 'x%.0s' {1..100})"
tmx send-keys -t e2e Escape
expect_exit 0
