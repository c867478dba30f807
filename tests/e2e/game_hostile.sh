# The game itself, started from a shell, with a stage_1.txt that is no stage
# file: it refuses at once with the usual message and status 1, never waits
# on the file, and leaves the terminal as it was.
source "$(dirname "$0")/../support/tmux.sh"

start_shell
for kind in pipe folder device loop large; do
    rm -rf "$STAGES/stage_1.txt" "$STAGES/loop"
    case $kind in
    pipe)
        mkfifo "$STAGES/stage_1.txt"
        fault='it is a named pipe, not a stage file'
        ;;
    folder)
        mkdir "$STAGES/stage_1.txt"
        fault='it is a directory, not a stage file'
        ;;
    device)
        ln -s /dev/zero "$STAGES/stage_1.txt"
        fault='it is a device, not a stage file'
        ;;
    loop)
        ln -s loop "$STAGES/stage_1.txt"
        ln -s stage_1.txt "$STAGES/loop"
        fault='it is a loop of symbolic links'
        ;;
    large)
        # Blank lines past the limit, and the counts only after them.
        { head -c 266241 /dev/zero | tr '\0' '\n'; echo '1 3'; echo '# #'; } >"$STAGES/stage_1.txt"
        fault='the file is too large: its counts and rows go past 266240 bytes'
        ;;
    esac
    run
    expect_exit 1
    wait_for "stage_1.txt: $fault"
done
