# Without a UTF-8 locale every glyph goes out as a plain ASCII look-alike.
source "$(dirname "$0")/../support/tmux.sh"

start_shell C
run
wait_demo
wait_for 'hostile: <]2;x <[2J c2J end'
wait_for 'glyphs: @<^#B'
wait_for '+========================+'
tmx send-keys -t e2e Escape
expect_exit 0
