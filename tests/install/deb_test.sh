# The .deb: its control fields, and, unpacked, the tree of a package and a
# game played through its launcher.
set -euo pipefail

DEB=$(realpath "${1:?usage: $0 PACKAGE.deb path/to/quorvex_replay}")
REPLAY=$(realpath "${2:?usage: $0 PACKAGE.deb path/to/quorvex_replay}")
HERE=$(dirname "$0")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Each field and a pattern its value matches.
fields=(
    'Package=quorvex'
    'Section=games'
    'Priority=optional'
    'Maintainer=The QUORVEX authors <*@*>'
    'Depends=*libc6 (>= *libstdc++6 (>= *'
    'Description=real-time maze shooter for the text terminal*'
)
for entry in "${fields[@]}"; do
    name=${entry%%=*}
    value=$(dpkg-deb -f "$DEB" "$name")
    [[ $value == ${entry#*=} ]] || fail "$name is '$value', expected '${entry#*=}'"
done

dpkg-deb -x "$DEB" "$WORK"
bash "$HERE/tree_test.sh" "$WORK/usr" deb
bash "$HERE/play_test.sh" "$WORK/usr/games/quorvex-play" "$REPLAY" "$WORK/usr/share/games/quorvex/stages"
