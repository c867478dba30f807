# The build on a machine with CMake and a C++ compiler and no tool of the
# tests': every program cmake/needs.txt names is hidden from PATH, but the
# compiler's, and GoogleTest and Google Benchmark from CMake. A plain
# configure builds the game and its tools; one that asks for the tests is
# refused in one message, naming every need of its groups missing and the
# apt-get line for their packages; make test's first look names those of
# every group, the browser's among them, and without a compiler the compiler.
#
#   fresh_machine_test.sh SOURCE-FOLDER
set -euo pipefail

SOURCE=$(realpath "${1:?usage: $0 SOURCE-FOLDER}")
LIST=$SOURCE/cmake/needs.txt
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The needs no PATH can hide, a file or a 32-bit library of the compiler's
# (looked for only where there is a compiler), that this machine has: a
# configure finds them.
files_here=" "
m32_here=""
while read -r how need; do
    path=$need
    [[ $path == /* ]] || path=$SOURCE/$need
    if [[ $how == file && -e $path ]]; then
        files_here+="$path "
    elif [[ $how == m32 && $(c++ -m32 -print-file-name="$need" 2>/dev/null) == /* ]]; then
        m32_here+="$path "
    fi
done < <(awk '/^[ \t]/ && ($1 == "file" || $1 == "m32") { print $1, $2 }' "$LIST")
present=$files_here$m32_here

# packages_of GROUP...: the Debian packages the list names for these groups,
# each once, in the list's order, but for the needs found here all the same.
packages_of() {
    awk -v groups=" $* " -v present="$present" -v source="$SOURCE/" '
        /^[a-z]/ { group = $1; sub(/:$/, "", group); wanted = index(groups, " " group " ") }
        wanted && /^[ \t]/ && $3 !~ /^\(/ {
            need = $2 ~ /^\// ? $2 : source $2
            if (!index(present, " " need " ") && !seen[$3]++) { printf "%s%s", sep, $3; sep = " " }
        }
    ' "$LIST"
}

# shellcheck source=hide_programs.sh
source "$(dirname "$0")/hide_programs.sh"

# The tests' programs: all the list names, but the compiler's.
mapfile -t programs < <(awk '/^[a-z]/ { group = $1 } group != "build:" && $1 == "program" { print $2 }' "$LIST")
# The list's groups of tests: all but the compiler's and those only CI
# needs, the fuzz group configured by a build of its own, every other by the
# tests' configure; the groups only CI needs.
mapfile -t tested < <(awk '/^[a-z]/ && $2 != "(ci):" { group = $1; sub(/:$/, "", group); print group }' "$LIST" |
    grep -vx build)
mapfile -t configured < <(printf '%s\n' "${tested[@]}" | grep -vx fuzz)
mapfile -t ci_only < <(awk '/^[a-z]/ && $2 == "(ci):" { print $1 }' "$LIST")
hide_programs "$WORK/bin" "${programs[@]}"
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

# configure BUILD ARG...: a fresh configure of the game in $WORK/BUILD on the
# stripped PATH; its output in $WORK/said.
configure() {
    local build=$WORK/$1
    shift
    rm -rf "$build"
    PATH=$WORK/bin cmake "$@" -B "$build" "${hidden[@]}" >"$WORK/said" 2>&1
}

# apt_line: the apt-get line the message told.
apt_line() {
    sed -n 's/^ *sudo apt-get install //p' "$WORK/said"
}

# A plain configure builds the game and its tools.
configure plain -S "$SOURCE" || fail "the plain configure stopped: $(cat "$WORK/said")"
PATH=$WORK/bin cmake --build "$WORK/plain" -j 4 >"$WORK/built" 2>&1 || fail "the plain build failed: $(cat "$WORK/built")"
for program in quorvex quorvex-check quorvex-play; do
    [[ -x $WORK/plain/$program ]] || fail "the plain build made no $program"
done
(cd "$SOURCE/stages" && "$WORK/plain/quorvex-check" stage_1.txt >/dev/null) ||
    fail "the plain build's quorvex-check does not check a bundled stage"

# Asked for, the tests are refused, every group this build tests named at once.
! configure tests -S "$SOURCE" -DBUILD_TESTING=ON -DQUORVEX_PACKAGE=ON || fail "the tests were configured without their tools"
grep -qF 'What these tests need was not found:' "$WORK/said" || fail "no message of what is missing: $(cat "$WORK/said")"
grep -qF "'unit' (the unit tests of every layer and of the stage checker): GTest (libgtest-dev)" "$WORK/said" ||
    fail "GoogleTest is not named: $(cat "$WORK/said")"
# Whatever the order the groups are configured in.
[[ $(apt_line | tr ' ' '\n' | sort) == "$(packages_of "${configured[@]}" | tr ' ' '\n' | sort)" ]] ||
    fail "the configure's apt-get line names $(apt_line), not $(packages_of "${configured[@]}")"

# make test's first look names the needs of every group, the fuzz group's of
# another build and the browser's without node or npm among them.
! configure needs -S "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_STOP=ON || fail "make test's look went on"
grep -q "^ *'web' (the browser page.*: emcmake (emscripten), node (nodejs), npm (npm), chromium (chromium)" "$WORK/said" ||
    fail "the browser group is not named with node and npm: $(cat "$WORK/said")"
everything=$(packages_of "${tested[@]}")
[[ $(apt_line) == "$everything" ]] || fail "make test's apt-get line names $(apt_line), not $everything"
[[ $(cat "$WORK/needs/packages") == "$everything" ]] || fail "make deps would install $(cat "$WORK/needs/packages")"
configure needs -S "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_CI=ON || fail "the look for CI stopped: $(cat "$WORK/said")"
[[ $(cat "$WORK/needs/packages") == "$(packages_of "${tested[@]}" "${ci_only[@]}")" ]] ||
    fail "CI would install $(cat "$WORK/needs/packages")"

# Without a compiler, the look names it, and the packages of CMake's it then cannot look for.
present=$files_here
rm -rf "${WORK:?}/bin"
hide_programs "$WORK/bin" "${programs[@]}" c++ g++
! (unset CXX && configure needs -S "$SOURCE/cmake/needs" -DQUORVEX_NEEDS_STOP=ON) || fail "the look went on without a compiler"
grep -q "^ *'build' (.*): c++ (g++)$" "$WORK/said" || fail "the compiler is not named: $(cat "$WORK/said")"
[[ $(apt_line) == "$(packages_of build "${tested[@]}")" ]] ||
    fail "without a compiler the apt-get line names $(apt_line)"
