# The installed tree: every file where Debian puts a game's files, as it is in
# the source, and nothing else. KIND is "install" for `cmake --install`,
# "deb" for the unpacked package, which has Debian's copyright file and
# changelog in place of the LICENSE.
set -euo pipefail

PREFIX=${1:?usage: $0 INSTALLED-PREFIX install|deb}
KIND=${2:?usage: $0 INSTALLED-PREFIX install|deb}
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
DOC=share/doc/quorvex

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# same INSTALLED SOURCE: the installed file is the source file, byte for byte.
same() {
    cmp -s "$PREFIX/$1" "$SOURCE/$2" || fail "$1 is not $2"
}

programs=(games/quorvex games/quorvex-check games/quorvex-play)
data=(share/applications/quorvex.desktop "$DOC/README.md"
    share/man/man6/quorvex.6.gz share/man/man6/quorvex-check.6.gz share/man/man6/quorvex-play.6.gz)
for stage in "$SOURCE"/stages/stage_*.txt; do
    data+=("share/games/quorvex/stages/${stage##*/}")
done
# The icon in the hicolor theme, the drawing and a PNG a size: each file
# installed, and the one in the source it is.
HICOLOR=share/icons/hicolor
declare -A icons=(["$HICOLOR/scalable/apps/quorvex.svg"]=icons/quorvex.svg)
for png in "$SOURCE"/icons/*x*.png; do
    png=${png##*/}
    icons["$HICOLOR/${png%.png}/apps/quorvex.png"]=icons/$png
done
data+=("${!icons[@]}")
case $KIND in
install) data+=("$DOC/LICENSE") ;;
deb) data+=("$DOC/copyright" "$DOC/changelog.gz" share/lintian/overrides/quorvex) ;;
*) fail "unknown kind $KIND" ;;
esac

[[ $(ls -A "$PREFIX/..") == "${PREFIX##*/}" ]] || fail "more than $PREFIX installed: $(ls -A "$PREFIX/..")"
found=$(cd "$PREFIX" && find . ! -type d | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${programs[@]}" "${data[@]}" | sort)
[[ $found == "$wanted" ]] || fail "the tree differs (< wanted, > installed):
$(diff <(echo "$wanted") <(echo "$found") || true)"

for f in "${programs[@]}"; do
    [[ $(stat -c %a "$PREFIX/$f") == 755 ]] || fail "$f has mode $(stat -c %a "$PREFIX/$f")"
done
for f in "${data[@]}"; do
    [[ $(stat -c %a "$PREFIX/$f") == 644 ]] || fail "$f has mode $(stat -c %a "$PREFIX/$f")"
done
while read -r dir; do
    [[ $(stat -c %a "$dir") == 755 ]] || fail "folder $dir has mode $(stat -c %a "$dir")"
done < <(find "$PREFIX" -type d)

for stage in "$SOURCE"/stages/stage_*.txt; do
    same "share/games/quorvex/stages/${stage##*/}" "stages/${stage##*/}"
done
same share/applications/quorvex.desktop tools/play/quorvex.desktop
same "$DOC/README.md" README.md
for file in "${!icons[@]}"; do
    same "$file" "${icons[$file]}"
done

# The entry's icon is found as the icon theme finds a name: in the apps folder
# of each size, the name with .png, or with .svg where the size is scalable;
# 48x48 is the size every application is to have.
icon=$(sed -n 's/^Icon=//p' "$PREFIX/share/applications/quorvex.desktop")
for file in "${!icons[@]}" "$HICOLOR/48x48/apps/quorvex.png"; do
    [[ -f $PREFIX/${file%/*}/$icon.${file##*.} ]] || fail "Icon=$icon finds no icon in ${file%/*}"
done

# The pages are compressed without a name or a time, and the version is filled in.
for page in quorvex quorvex-check quorvex-play; do
    gz="$PREFIX/share/man/man6/$page.6.gz"
    [[ $(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ') == 0000000000 ]] ||
        fail "$page.6.gz keeps a file name or a time stamp"
    zcat "$gz" | grep -qx '\.Os QUORVEX [0-9][0-9.]*' || fail "$page.6.gz has no version in .Os"
    diff <(zcat "$gz" | grep -v '^\.Os ') <(grep -v '^\.Os ' "$SOURCE/man/$page.6") >/dev/null ||
        fail "$page.6.gz is not man/$page.6"
done

if [[ $KIND == install ]]; then
    same "$DOC/LICENSE" LICENSE
    exit 0
fi

# The programs are stripped as Debian strips them: no symbols, no .comment, no .note.
for f in "${programs[@]}"; do
    sections=$(readelf -SW "$PREFIX/$f" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')
    for unneeded in .symtab .comment .note; do
        ! grep -qxF -- "$unneeded" <<<"$sections" || fail "$f keeps its $unneeded section"
    done
done
same share/lintian/overrides/quorvex cmake/quorvex.lintian-overrides

# Debian's copyright file: the machine-readable form, with the text of the LICENSE.
copyright="$PREFIX/$DOC/copyright"
[[ $(head -1 "$copyright") == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ]] ||
    fail "copyright is not in the machine-readable form"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat licence"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$SOURCE/LICENSE")" "$copyright" ||
    fail "copyright does not name the LICENSE's holders"
# Each line indented by one space, an empty line written as " .".
diff <(sed -n '/^ Permission/,$p' "$copyright") \
    <(sed -n '/^Permission/,$p' "$SOURCE/LICENSE" | sed 's/^$/./; s/^/ /') >/dev/null ||
    fail "copyright does not carry the text of the LICENSE"

# The changelog is CHANGELOG.md in Debian's form, its newest entry first.
changelog="$(mktemp)"
trap 'rm -f "$changelog"' EXIT
zcat "$PREFIX/$DOC/changelog.gz" >"$changelog"
read -r version day < <(sed -n 's/^## \([^ ]*\) - \(.*\)/\1 \2/p' "$SOURCE/CHANGELOG.md" | head -1)
[[ $(dpkg-parsechangelog -l "$changelog" -S Version) == "$version" ]] ||
    fail "the changelog's newest version is not $version"
[[ $(dpkg-parsechangelog -l "$changelog" -S Date) == "$(date -u -R -d "$day")" ]] ||
    fail "the changelog's date is $(dpkg-parsechangelog -l "$changelog" -S Date), not $(date -u -R -d "$day")"
entries=$(grep -cE '^## [^ ]+ - [0-9]+-[0-9]+-[0-9]+$' "$SOURCE/CHANGELOG.md")
[[ $(dpkg-parsechangelog -l "$changelog" --all -S Version | wc -l) == "$entries" ]] ||
    fail "the changelog does not hold all $entries releases"
