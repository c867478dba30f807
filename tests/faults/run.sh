#!/usr/bin/env bash
# Plants faults, one at a time, in a scratch copy of the tree and runs
# `make test` there, to see that a test catches each: see README.md here.
#
#   tests/faults/run.sh [--keep] [FAULT.fault | FOLDER]...
#
# Without an argument, every fault of every folder here. The copy is of the
# tree as it is, changes not yet committed included, and is made once: make
# test runs in it first with no fault, which must pass, and then once for
# each fault, whose patch is taken back out before the next. The copy, with
# its builds and a log of each run, is removed at the end unless --keep is
# given or a fault was not caught. Not part of `make test`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)

keep=
picked=()
for arg in "$@"; do
    case $arg in
    --keep) keep=1 ;;
    -h | --help)
        sed -n '2,12s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *) picked+=("$arg") ;;
    esac
done
((${#picked[@]})) || picked=("$here")

faults=()
for item in "${picked[@]}"; do
    if [[ -d $item ]]; then
        while IFS= read -r -d '' f; do
            faults+=("$f")
        done < <(find "$(realpath "$item")" -name '*.fault' -print0 | sort -z)
    elif [[ -f $item ]]; then
        faults+=("$(realpath "$item")")
    else
        echo "run.sh: no fault or folder $item" >&2
        exit 2
    fi
done
if ((${#faults[@]} == 0)); then
    echo "run.sh: no faults in ${picked[*]}" >&2
    exit 2
fi

# The value of a field of a fault's header, the lines before its patch.
field() {
    sed -n '/^diff \|^--- /q; s/^'"$2"': *//p' "$1"
}

copy=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-faults.XXXXXX")
# Open to all, as a checkout is: tests run the programs as another user.
chmod 755 "$copy"
logs=$copy/fault-logs
finish() {
    if [[ -z $keep ]]; then
        rm -rf "$copy"
    else
        echo "The copy, its builds and the logs: $copy"
    fi
}
trap finish EXIT

# Every file git knows of or would add, as it is now; the folders git
# ignores, the builds among them, stay out.
(
    cd "$root"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
            [[ -e $f || -L $f ]] && printf '%s\0' "$f"
        done |
        tar --null -T - -cf -
) | tar -xf - -C "$copy"
# The browser tests' packages, as `npm ci` put them in the tree.
if [[ -d $root/node_modules && ! -e $copy/node_modules ]]; then
    ln -s "$root/node_modules" "$copy/node_modules"
fi
# A repository of its own, so that the patches apply to the copy alone, and
# what the copy was is known whatever becomes of the tree meanwhile.
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=faults -c user.email=faults@localhost commit -q -m "the tree as copied"
mkdir "$logs"

# make test in the copy, with the make variables given; true when it passed.
make_test() {
    local log=$1
    shift
    (cd "$copy" && env -u MAKEFLAGS -u MAKELEVEL make test "$@") >"$log" 2>&1
}

# The tests that failed, as ctest lists them at the end of a run.
failed_tests() {
    sed -En '/The following tests FAILED:/,$ s/^[[:space:]]+[0-9]+ - (.+) \([^()]+\)$/\1/p' "$1"
}

echo "make test in a copy of the tree, with no fault planted ($copy)"
if ! make_test "$logs/no-fault.log"; then
    keep=1
    echo "make test fails with no fault planted: nothing can be told; see $logs/no-fault.log"
    exit 1
fi

caught=0
elsewhere=0
missed=0
broken=0
stale=0
for fault in "${faults[@]}"; do
    name=$(basename "${fault%.fault}")
    area=$(basename "$(dirname "$fault")")
    label="$area/$name"
    read -r -a expected <<<"$(field "$fault" Caught-by)"
    read -r -a vars <<<"$(field "$fault" Make)"
    log="$logs/$area-$name.log"
    if ! git -C "$copy" apply --check "$fault" 2>"$log"; then
        echo "$label: STALE, its patch no longer applies (the code it changes has moved)"
        stale=$((stale + 1))
        continue
    fi
    git -C "$copy" apply "$fault"
    start=$SECONDS
    passed=
    make_test "$log" "${vars[@]}" && passed=1
    took=$((SECONDS - start))
    git -C "$copy" apply -R "$fault"
    if ! git -C "$copy" diff --quiet HEAD --; then
        keep=1
        echo "run.sh: the copy could not be put back as it was after $label" >&2
        exit 1
    fi

    mapfile -t failed < <(failed_tests "$log")
    if [[ -n $passed ]]; then
        echo "$label: NOT CAUGHT, make test passed (${took}s)"
        missed=$((missed + 1))
    elif ((${#failed[@]} == 0)); then
        echo "$label: BROKE THE BUILD, no test ran to catch it (${took}s); see $log"
        broken=$((broken + 1))
    else
        by=
        others=()
        for test in "${failed[@]}"; do
            if [[ -z $by && " ${expected[*]} " == *" $test "* ]]; then
                by=$test
            else
                others+=("$test")
            fi
        done
        if [[ -n $by ]]; then
            echo "$label: caught by $by${others[*]:+, and also by ${others[*]}} (${took}s)"
            caught=$((caught + 1))
        else
            echo "$label: caught, but not by ${expected[*]:-the test it names}: by ${failed[*]} (${took}s)"
            elsewhere=$((elsewhere + 1))
        fi
    fi
done

echo "${#faults[@]} faults: $caught caught by the test named for them, $elsewhere by others only," \
    "$missed not caught, $broken broke the build, $stale stale"
if ((missed + broken + stale + elsewhere)); then
    keep=1
    exit 1
fi
