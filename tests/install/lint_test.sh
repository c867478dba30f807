# The installed man pages and desktop entry pass the linters Debian uses:
# mandoc and groff for the pages, desktop-file-validate for the entry.
set -euo pipefail

PREFIX=${1:?usage: $0 INSTALLED-PREFIX}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The build adds this test only where the tools are found.
for tool in mandoc man desktop-file-validate; do
    command -v "$tool" >/dev/null || fail "no $tool here (apt-get install mandoc man-db desktop-file-utils)"
done

for gz in "$PREFIX"/share/man/man6/*.6.gz; do
    page=${gz##*/}
    # Style notes are left aside: the pages refer to pages installed by others.
    said=$(zcat "$gz" | mandoc -Tlint -Wwarning 2>&1) || fail "mandoc on $page: $said"
    said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)
    [[ -z $said ]] || fail "groff on $page: $said"
done
desktop-file-validate "$PREFIX/share/applications/quorvex.desktop" ||
    fail "desktop-file-validate refuses quorvex.desktop"
