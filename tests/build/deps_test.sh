# make test's first steps and make deps, as make runs them in a tree of
# their own, on a list of needs of their own and a stand-in npm and sudo that
# only record how they are run: make test runs npm ci where node_modules is
# missing or older than package-lock.json and npm is here, never where npm is
# not; with a need missing it names it in one message and builds nothing;
# make deps runs the very apt-get line that message names, nothing when
# nothing is missing, and CMake's first where CMake is missing.
#
#   deps_test.sh SOURCE-FOLDER
set -euo pipefail

SOURCE=$(realpath "${1:?usage: $0 SOURCE-FOLDER}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The tree: the source's Makefile and cmake/, a lock file of its own to
# touch, and a project that tells when make configures it.
TREE=$WORK/tree
mkdir "$TREE"
ln -s "$SOURCE/Makefile" "$SOURCE/cmake" "$TREE/"
cp "$SOURCE/package.json" "$SOURCE/package-lock.json" "$TREE/"
cat >"$TREE/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(stand_in NONE)
file(WRITE $WORK/configured "")
EOF

# PATH without npm, node or sudo, and stand-ins for them that say how they
# were run, in $WORK/ran; npm ci leaves the modules as npm's own does.
# shellcheck source=hide_programs.sh
source "$(dirname "$0")/hide_programs.sh"
hide_programs "$WORK/path" npm node sudo
mkdir "$WORK/bin"
cat >"$WORK/bin/npm" <<EOF
#!/bin/sh
echo "PUPPETEER_SKIP_DOWNLOAD=\$PUPPETEER_SKIP_DOWNLOAD npm \$*" >>"$WORK/ran"
mkdir -p node_modules && : >node_modules/.package-lock.json
EOF
cat >"$WORK/bin/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >>"$WORK/ran"
EOF
printf '#!/bin/sh\n' >"$WORK/bin/node"
chmod +x "$WORK/bin/"*
: >"$WORK/ran"

cat >"$WORK/missing.txt" <<EOF
here: what is here
    program sh                          quorvex-sh-pkg
tool: what needs a tool
    program quorvex-no-such-tool        quorvex-tool-pkg
    program quorvex-no-such-other-tool  quorvex-other-pkg
EOF
cat >"$WORK/found.txt" <<EOF
here: what is here
    program sh                          quorvex-sh-pkg
EOF

# run_make LIST ARG...: make in the tree on that list of needs, the stand-ins
# first on PATH; its output in $WORK/said.
run_make() {
    local list=$1
    shift
    PATH=$WORK/bin:$WORK/path make -C "$TREE" NEEDS_LIST="$WORK/$list" SUDO="$WORK/bin/sudo" "$@" >"$WORK/said" 2>&1
}

# ran LINE...: what the stand-ins were run as since the last look, line for line.
ran() {
    [[ $(cat "$WORK/ran") == "$(printf '%s\n' "$@")" ]] || fail "the stand-ins ran as: $(cat "$WORK/ran"), not $*"
    : >"$WORK/ran"
}

# stops_at_needs: make test, which stops where make test's look names the missing tool.
stops_at_needs() {
    ! run_make missing.txt test || fail "make test went on with a need missing"
    grep -qF "'tool' (what needs a tool): quorvex-no-such-tool (quorvex-tool-pkg), quorvex-no-such-other-tool (quorvex-other-pkg)" "$WORK/said" ||
        fail "make test did not name what is missing: $(cat "$WORK/said")"
    [[ ! -e $WORK/configured ]] || fail "make test configured the build with a need missing"
}

# A fresh tree: npm ci, then the one message, and nothing configured.
stops_at_needs
ran 'PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund'
line=$(sed -n 's/^ *\(sudo apt-get install .*\)/\1/p' "$WORK/said")
[[ $line == 'sudo apt-get install quorvex-tool-pkg quorvex-other-pkg' ]] || fail "make test names the line '$line'"

# Modules as new as the lock file are kept; older ones are installed again.
stops_at_needs
ran
touch -d '1 hour ago' "$TREE/node_modules/.package-lock.json"
stops_at_needs
ran 'PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund'
# Without npm, nothing is installed: the list names what is missing instead.
rm -rf "$TREE/node_modules" "$WORK/bin/npm"
stops_at_needs
ran

# make deps runs the line make test named, with the sudo it is given, and
# nothing when nothing is missing.
run_make missing.txt deps || fail "make deps failed: $(cat "$WORK/said")"
ran "$line"
grep -qxF "$WORK/bin/${line}" "$WORK/said" || fail "make deps did not say what it runs: $(cat "$WORK/said")"
run_make found.txt deps || fail "make deps failed: $(cat "$WORK/said")"
ran
grep -qF 'Nothing to install' "$WORK/said" || fail "make deps did not say there is nothing to install: $(cat "$WORK/said")"

# Without CMake, which reads the list, make deps installs it first.
hide_programs "$WORK/path-without-cmake" npm node sudo cmake
! PATH=$WORK/bin:$WORK/path-without-cmake make -C "$TREE" SUDO="$WORK/bin/sudo" deps >"$WORK/said" 2>&1 ||
    fail "make deps went on without CMake"
ran 'sudo apt-get install cmake'
