# The groups of tests as a build meets them, on a small project of its own
# and a list of needs of its own: a group with all it needs is tested; the
# groups missing a need stop the configure with one message that names each
# with what it misses and the Debian package of each, the one apt-get line
# for them all and how to skip them, unless they are skipped on purpose or
# optional, and then one line each says so at configure time and again in
# ctest's list of tests that did not run; with QUORVEX_REQUIRE_ALL nothing may
# be skipped, optional groups included. make test's own look first
# (cmake/needs) names the groups of every build, and writes their packages
# for make deps.
#
#   test_groups_test.sh SOURCE-FOLDER
set -euo pipefail

SOURCE=$(realpath "${1:?usage: $0 SOURCE-FOLDER}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cat >"$WORK/needs.txt" <<EOF
# A need found and one missing in every way a need is looked for.
here: what is here
    program sh                                 quorvex-sh-pkg
    file $SOURCE/CMakeLists.txt                quorvex-here-pkg

tool: what needs a tool
    program sh                                 quorvex-sh-pkg
    program quorvex-no-such-tool               quorvex-tool-pkg
file: what needs a file
    file $WORK/no-such-file                    quorvex-file-pkg
package: what needs a package
    package QuorvexNoSuchPackage               quorvex-package-pkg
maybe (optional): what may be left out
    program quorvex-no-such-tool               quorvex-tool-pkg
    file no-such-file-in-the-tree              (made by hand)

elsewhere: what another build tests
    program quorvex-no-such-other-tool         quorvex-other-pkg
ci (ci): what only CI needs
    program quorvex-no-such-ci-tool            quorvex-ci-pkg
EOF

mkdir "$WORK/project"
cat >"$WORK/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(groups NONE)
enable_testing()
include($SOURCE/cmake/test_groups.cmake)
cmake_language(DEFER CALL quorvex_tell_missing STOP)
quorvex_test_group(here)
if(NOT ONLY_OPTIONAL)
  quorvex_test_group(tool)
  quorvex_test_group(file)
  quorvex_test_group(package)
endif()
quorvex_test_group(maybe)
file(WRITE \${CMAKE_BINARY_DIR}/groups
  "here=\${QUORVEX_TEST_here} tool=\${QUORVEX_TEST_tool} file=\${QUORVEX_TEST_file} package=\${QUORVEX_TEST_package} maybe=\${QUORVEX_TEST_maybe}")
EOF

# configure FOLDER ARG...: a fresh configure of the project in FOLDER on the
# list above; its output in $WORK/said.
configure() {
    local project=$1
    shift
    rm -rf "$WORK/build"
    cmake -S "$project" -B "$WORK/build" -DQUORVEX_NEEDS_LIST="$WORK/needs.txt" "$@" >"$WORK/said" 2>&1
}

said() {
    grep -qF -- "$1" "$WORK/said" || fail "the configure did not say '$1': $(cat "$WORK/said")"
}

# told LINE...: the message about what is missing is exactly these lines, from
# its first to the way out, without their indent.
told() {
    local message
    message=$(sed -n 's/^ *//; /^What these tests need was not found:$/,/^\(Or skip\|QUORVEX_REQUIRE_ALL\)/p' "$WORK/said")
    [[ $message == "$(printf '%s\n' "$@")" ]] ||
        fail "the message differs (< wanted, > told):
$(diff <(printf '%s\n' "$@") <(echo "$message") || true)"
    [[ $(grep -c 'What these tests need was not found' "$WORK/said") == 1 ]] || fail "not one message: $(cat "$WORK/said")"
}

tool="'tool' (what needs a tool): quorvex-no-such-tool (quorvex-tool-pkg)"
file="'file' (what needs a file): $WORK/no-such-file (quorvex-file-pkg)"
package="'package' (what needs a package): QuorvexNoSuchPackage (quorvex-package-pkg)"
maybe="'maybe' (what may be left out; skipped without them): quorvex-no-such-tool (quorvex-tool-pkg), no-such-file-in-the-tree (made by hand)"

# Every group missing a need is named at once, the optional one too, each
# package once in the one line; a group skipped on purpose is left out of it,
# until all are skipped.
! configure "$WORK/project" || fail "with needs missing, the configure went on"
told 'What these tests need was not found:' "$tool" "$file" "$package" "$maybe" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-tool-pkg quorvex-file-pkg quorvex-package-pkg' \
    'Or skip them on purpose: make test SKIP="tool file package" (cmake -DQUORVEX_SKIP="tool file package").'
! configure "$WORK/project" -DQUORVEX_SKIP=file || fail "skipping 'file' only, the configure went on"
told 'What these tests need was not found:' "$tool" "$package" "$maybe" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-tool-pkg quorvex-package-pkg' \
    'Or skip them on purpose: make test SKIP="tool package" (cmake -DQUORVEX_SKIP="tool package").'
! configure "$WORK/project" -DQUORVEX_SKIP="file tool" || fail "skipping 'file tool' only, the configure went on"
told 'What these tests need was not found:' "$package" "$maybe" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-package-pkg quorvex-tool-pkg' \
    'Or skip them on purpose: make test SKIP="package" (cmake -DQUORVEX_SKIP="package").'
# Asked for tests, a build may also build none.
! configure "$WORK/project" -DQUORVEX_SKIP="file tool" -DBUILD_TESTING=ON || fail "the configure went on"
said 'Or skip them on purpose: make test SKIP="package" (cmake -DQUORVEX_SKIP="package"), or build no tests (-DBUILD_TESTING=OFF).'

# All of them skipped on purpose, by a list of names with spaces or semicolons.
for list in "tool file package" "tool;file;package"; do
    configure "$WORK/project" -DQUORVEX_SKIP="$list" || fail "skipping '$list', the configure stopped: $(cat "$WORK/said")"
    [[ $(cat "$WORK/build/groups") == 'here=TRUE tool=FALSE file=FALSE package=FALSE maybe=FALSE' ]] ||
        fail "the groups are $(cat "$WORK/build/groups")"
    lines=(
        'skipped: what needs a tool (quorvex-no-such-tool not found)'
        "skipped: what needs a file ($WORK/no-such-file not found)"
        'skipped: what needs a package (QuorvexNoSuchPackage not found)'
        'skipped: what may be left out (quorvex-no-such-tool, no-such-file-in-the-tree not found)'
    )
    for line in "${lines[@]}"; do
        [[ $(grep -cxF -- "$line" "$WORK/said") == 1 ]] || fail "the configure did not say '$line' once"
    done
    [[ $(grep -c '^skipped: ' "$WORK/said") == 4 ]] || fail "more skips than four: $(cat "$WORK/said")"
    ! grep -q 'apt-get' "$WORK/said" || fail "a configure that goes on asked for packages: $(cat "$WORK/said")"
    # ctest names each skip as a test that did not run, and passes.
    ctest --test-dir "$WORK/build" >"$WORK/ran" 2>&1 || fail "ctest failed: $(cat "$WORK/ran")"
    for line in "${lines[@]}"; do
        grep -qF -- "- $line (Skipped)" "$WORK/ran" || fail "ctest did not list '$line' as skipped: $(cat "$WORK/ran")"
    done
done

# Nothing at all may be skipped under QUORVEX_REQUIRE_ALL, an optional group included.
! configure "$WORK/project" -DQUORVEX_SKIP="tool file package" -DQUORVEX_REQUIRE_ALL=ON ||
    fail "QUORVEX_REQUIRE_ALL let a group be skipped"
told 'What these tests need was not found:' "$tool" "$file" "$package" \
    "'maybe' (what may be left out): quorvex-no-such-tool (quorvex-tool-pkg), no-such-file-in-the-tree (made by hand)" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-tool-pkg quorvex-file-pkg quorvex-package-pkg' \
    'QUORVEX_REQUIRE_ALL lets no group be skipped.'
configure "$WORK/project" -DONLY_OPTIONAL=ON || fail "an optional group stopped the configure: $(cat "$WORK/said")"
said 'skipped: what may be left out (quorvex-no-such-tool, no-such-file-in-the-tree not found)'
! configure "$WORK/project" -DONLY_OPTIONAL=ON -DQUORVEX_REQUIRE_ALL=ON ||
    fail "QUORVEX_REQUIRE_ALL let an optional group be skipped"
told 'What these tests need was not found:' \
    "'maybe' (what may be left out): quorvex-no-such-tool (quorvex-tool-pkg), no-such-file-in-the-tree (made by hand)" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-tool-pkg' \
    'QUORVEX_REQUIRE_ALL lets no group be skipped.'

# make test's first look takes every group of the list, also those no build
# of its own declares, and leaves out those only CI needs unless asked.
elsewhere="'elsewhere' (what another build tests): quorvex-no-such-other-tool (quorvex-other-pkg)"
! configure "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_STOP=ON || fail "make test's look went on"
told 'What these tests need was not found:' "$tool" "$file" "$package" "$maybe" "$elsewhere" \
    'On Debian one line installs them all, and make deps runs it:' \
    'sudo apt-get install quorvex-tool-pkg quorvex-file-pkg quorvex-package-pkg quorvex-other-pkg' \
    'Or skip them on purpose: make test SKIP="tool file package elsewhere" (cmake -DQUORVEX_SKIP="tool file package elsewhere").'
[[ $(cat "$WORK/build/packages") == 'quorvex-tool-pkg quorvex-file-pkg quorvex-package-pkg quorvex-other-pkg' ]] ||
    fail "make deps would install $(cat "$WORK/build/packages")"
configure "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_CI=ON -DQUORVEX_SKIP="file maybe" ||
    fail "without QUORVEX_NEEDS_STOP the look stopped: $(cat "$WORK/said")"
[[ $(cat "$WORK/build/packages") == 'quorvex-tool-pkg quorvex-package-pkg quorvex-other-pkg quorvex-ci-pkg' ]] ||
    fail "CI would install $(cat "$WORK/build/packages")"
# Only an optional group missing: the look goes on, and names it with its packages.
configure "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_STOP=ON -DQUORVEX_SKIP="tool file package elsewhere" ||
    fail "an optional group stopped make test's look: $(cat "$WORK/said")"
said 'These tests are skipped, for want of what they need:'
said "$maybe"
said 'sudo apt-get install quorvex-tool-pkg'

# A line of the list that is neither a group nor a need stops every configure, naming it.
echo '    programme quorvex-typo quorvex-typo-pkg' >>"$WORK/needs.txt"
! configure "$WORK/project" -DQUORVEX_SKIP="tool file package" || fail "a line of the list mistyped went unsaid"
said "$WORK/needs.txt: neither a group nor a need of one: '    programme quorvex-typo quorvex-typo-pkg'"
