# The groups of tests as a build meets them, on a small project of its own:
# a group with all it needs is tested; one missing a tool stops the configure
# with a line naming the tool, the group and how to skip it, unless it is
# skipped on purpose or optional, and then one line says so at configure time
# and again in ctest's list of tests that did not run; with QUORVEX_REQUIRE_ALL
# nothing may be skipped, optional groups included.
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

mkdir "$WORK/project"
cat >"$WORK/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(groups NONE)
enable_testing()
include($SOURCE/cmake/test_groups.cmake)
quorvex_test_group(here WHAT "what is here" PROGRAMS sh FILES $SOURCE/CMakeLists.txt)
if(NOT ONLY_OPTIONAL)
  quorvex_test_group(tool WHAT "what needs a tool" PROGRAMS sh quorvex-no-such-tool)
  quorvex_test_group(file WHAT "what needs a file" FILES $WORK/no-such-file)
  quorvex_test_group(package WHAT "what needs a package" PACKAGES QuorvexNoSuchPackage)
endif()
quorvex_test_group(maybe WHAT "what may be left out" PROGRAMS quorvex-no-such-tool OPTIONAL)
file(WRITE \${CMAKE_BINARY_DIR}/groups
  "here=\${QUORVEX_TEST_here} tool=\${QUORVEX_TEST_tool} file=\${QUORVEX_TEST_file} package=\${QUORVEX_TEST_package} maybe=\${QUORVEX_TEST_maybe}")
EOF

# configure ARG...: a fresh configure of the project; its output in $WORK/said.
configure() {
    rm -rf "$WORK/build"
    cmake -S "$WORK/project" -B "$WORK/build" "$@" >"$WORK/said" 2>&1
}

said() {
    grep -qF -- "$1" "$WORK/said" || fail "the configure did not say '$1': $(cat "$WORK/said")"
}

# Each missing need stops the configure, one at a time, until its group is skipped.
skip=
for stop in 'quorvex-no-such-tool not found: the tests of group '\''tool'\'' (what needs a tool) need it; install it, or skip them on purpose: make test SKIP=tool (cmake -DQUORVEX_SKIP=tool)' \
    "$WORK/no-such-file not found: the tests of group 'file' (what needs a file) need it" \
    "QuorvexNoSuchPackage not found: the tests of group 'package' (what needs a package) need it"; do
    ! configure -DQUORVEX_SKIP="$skip" || fail "skipping '$skip' only, the configure went on"
    said "$stop"
    group=${stop#*group \'}
    skip="$skip ${group%%\'*}"
done

# All of them skipped on purpose, by a list of names with spaces or semicolons.
for list in "$skip" "tool;file;package"; do
    configure -DQUORVEX_SKIP="$list" || fail "skipping '$list', the configure stopped: $(cat "$WORK/said")"
    [[ $(cat "$WORK/build/groups") == 'here=TRUE tool=FALSE file=FALSE package=FALSE maybe=FALSE' ]] ||
        fail "the groups are $(cat "$WORK/build/groups")"
    lines=(
        'skipped: what needs a tool (quorvex-no-such-tool not found)'
        "skipped: what needs a file ($WORK/no-such-file not found)"
        'skipped: what needs a package (QuorvexNoSuchPackage not found)'
        'skipped: what may be left out (quorvex-no-such-tool not found)'
    )
    for line in "${lines[@]}"; do
        [[ $(grep -cxF -- "$line" "$WORK/said") == 1 ]] || fail "the configure did not say '$line' once"
    done
    [[ $(grep -c '^skipped: ' "$WORK/said") == 4 ]] || fail "more skips than four: $(cat "$WORK/said")"
    # ctest names each skip as a test that did not run, and passes.
    ctest --test-dir "$WORK/build" >"$WORK/ran" 2>&1 || fail "ctest failed: $(cat "$WORK/ran")"
    for line in "${lines[@]}"; do
        grep -qF -- "- $line (Skipped)" "$WORK/ran" || fail "ctest did not list '$line' as skipped: $(cat "$WORK/ran")"
    done
done

# Nothing at all may be skipped under QUORVEX_REQUIRE_ALL, an optional group included.
! configure -DQUORVEX_SKIP="$skip" -DQUORVEX_REQUIRE_ALL=ON || fail "QUORVEX_REQUIRE_ALL let a group be skipped"
said "quorvex-no-such-tool not found: the tests of group 'tool' (what needs a tool) need it, and QUORVEX_REQUIRE_ALL lets no group be skipped"
configure -DONLY_OPTIONAL=ON || fail "an optional group stopped the configure: $(cat "$WORK/said")"
said 'skipped: what may be left out (quorvex-no-such-tool not found)'
! configure -DONLY_OPTIONAL=ON -DQUORVEX_REQUIRE_ALL=ON || fail "QUORVEX_REQUIRE_ALL let an optional group be skipped"
said "the tests of group 'maybe' (what may be left out) need it, and QUORVEX_REQUIRE_ALL lets no group be skipped"
