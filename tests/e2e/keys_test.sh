# Character keys reach the program one code each; cursor, function and Alt
# keys and every other sequence a terminal sends give nothing and never quit;
# Escape quits with status 0, however fast it comes.
source "$(dirname "$0")/../support/tmux.sh"

start_shell
run
wait_demo

tmx send-keys -t e2e q
wait_for 'keys 1 last 113'

# Cursor, editing and function keys, Alt+key and Alt+cursor as tmux sends them.
tmx send-keys -t e2e Up Down Left Right Home End PageUp PageDown IC DC \
    F1 F2 F5 F12 M-x M-Up
# Sequences tmux has no key name for: a CSI with parameters (Ctrl+Up), SS3,
# a colour reply in an OSC ended by ST, an 8-bit CSI, and UTF-8 characters
# whose continuation bytes look like C1 introducers (U+00DB, U+1F600).
tmx send-keys -t e2e -H 1b 5b 31 3b 35 41 1b 4f 50 \
    1b 5d 31 31 3b 72 67 62 3a 30 2f 30 2f 30 1b 5c \
    9b 41 c3 9b f0 9f 98 80
tmx send-keys -t e2e z
wait_for 'keys 2 last 122'

# Escape twice at once, as a quick double press or a held key sends it: both count.
tmx send-keys -t e2e -H 1b 1b
expect_exit 0
