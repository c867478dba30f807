# quorvex-play's own answers, away from any terminal: its help and version,
# the one-line refusals with status 2, and the game it becomes, which here
# refuses to play on no terminal with its own message and status.
set -euo pipefail

PREFIX=$(realpath "${1:?usage: $0 INSTALLED-PREFIX VERSION}")
VERSION=${2:?usage: $0 INSTALLED-PREFIX VERSION}
PLAY="$PREFIX/games/quorvex-play"
WORK=$(realpath "$(mktemp -d)")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir empty -- -dashed stages
printf '3 5\n#####\n#   #\n#####\n' >stages/stage_1.txt

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect STATUS OUT ERR ARG...: the launcher, run in the work folder with the
# arguments, ends with STATUS, prints OUT as its first line of standard output
# and ERR as its only line of standard error ('' for nothing at all).
expect() {
    local status=$1 out=$2 err=$3 got
    shift 3
    got=0
    "$PROGRAM" "$@" </dev/null >out 2>err || got=$?
    [[ $got == "$status" ]] || fail "quorvex-play $*: status $got, expected $status"
    [[ $(head -1 out) == "$out" ]] || fail "quorvex-play $*: printed '$(head -1 out)', expected '$out'"
    [[ $(cat err) == "$err" ]] || fail "quorvex-play $*: said '$(cat err)', expected '$err'"
}

PROGRAM=$PLAY
expect 0 'Usage: quorvex-play [FOLDER]' '' --help
grep -q -- '--version' out || fail "--help does not tell of --version"
expect 0 "quorvex-play $VERSION" '' --version
[[ $(wc -l <out) == 1 ]] || fail "--version printed more than one line"
expect 2 '' "quorvex-play: unknown option '--bogus' (try --help)" --bogus
expect 2 '' "quorvex-play: unknown option '-x' (try --help)" -x
expect 2 '' "quorvex-play: unknown option '-x' (try --help)" -x stages
expect 2 '' 'quorvex-play: too many arguments (try --help)' stages empty
expect 2 '' 'quorvex-play: too many arguments (try --help)' -- stages empty
expect 2 '' 'quorvex-play: cannot enter missing: No such file or directory' missing
expect 2 '' 'quorvex-play: cannot read stage_1.txt in empty: No such file or directory' empty
expect 2 '' 'quorvex-play: cannot read stage_1.txt in -dashed: No such file or directory' -- -dashed
# With stages to play it becomes the game, which wants a terminal. The game
# looks at its terminal type first: here one it plays on.
export TERM=xterm-256color
expect 1 '' 'quorvex: standard input and output must be a terminal' stages
expect 1 '' 'quorvex: standard input and output must be a terminal'

# A launcher with no game beside it finds its stages all the same, but says so.
mkdir -p bin share/games/quorvex/stages
cp stages/stage_1.txt share/games/quorvex/stages/
cp "$PLAY" bin/
PROGRAM=bin/quorvex-play
expect 2 '' "quorvex-play: cannot start $WORK/bin/quorvex: No such file or directory"
