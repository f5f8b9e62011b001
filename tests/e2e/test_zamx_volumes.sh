#!/bin/sh
# zampack -v and zamx across volumes: both naming schemes, a missing volume
# without a terminal (absent: CRC code, no part of the file left), on a
# terminal (the path typed, or an empty line to cancel), a volume of another
# archive, and sizes zampack refuses.
set -u
zampack="$KX_BIN_DIR/zampack"
zamx="$KX_BIN_DIR/zamx"
answer="$(dirname "$0")/answer_on_terminal.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect CODE DESCRIPTION COMMAND...: runs with stdin not a terminal.
expect() {
    want=$1
    what=$2
    shift 2
    "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
    got=$?
    [ "$got" = "$want" ] || fail "$what: exit code $got, expected $want; $(cat "$work/stderr")"
}

same_tree() {
    diff -r "$work/tree" "$1/tree" >/dev/null 2>&1 || fail "$2: the extracted tree differs"
}

mkdir -p "$work/tree/sub"
head -c 20000 /dev/urandom >"$work/tree/a.bin"
seq 1 2000 >"$work/tree/sub/b.txt"
echo small >"$work/tree/c.txt"

# Both schemes, stored and solid.
for options in "-m0" "-s -m3 --numbered"; do
    rm -rf "$work/set" "$work/out"
    mkdir "$work/set"
    # shellcheck disable=SC2086
    "$zampack" -q -v 4k $options "$work/set/data.zam" "$work/tree" || fail "zampack $options"
    first=$(ls "$work/set" | grep -E 'data\.(zam|part1\.zam)$')
    [ "$(ls "$work/set" | wc -l)" -ge 3 ] || fail "$options: fewer volumes than expected"
    expect 0 "extract $options" "$zamx" "-d$work/out" "$work/set/$first"
    same_tree "$work/out" "$options"
done

rm -rf "$work/set"
mkdir "$work/set" "$work/elsewhere"
"$zampack" -q -v 4k -m0 "$work/set/data.zam" "$work/tree" || fail "zampack"
mv "$work/set"/data.z[0-9][0-9] "$work/elsewhere/"

# Without a terminal the missing volume counts as absent.
expect 3 "missing volume without a terminal" "$zamx" "-d$work/absent" "$work/set/data.zam"
grep -qx "The required volume is absent" "$work/stderr" || fail "no absent-volume message"
grep -qx 'CRC failed in tree\\a.bin' "$work/stderr" || fail "no CRC message for the incomplete file"
[ -e "$work/absent/tree/a.bin" ] && fail "the incomplete file was left"

# On a terminal: the typed path is taken, and the next volumes are looked
# for beside it.
out=$(python3 "$answer" "$work/elsewhere/data.z00" "$zamx" "-d$work/typed" "$work/set/data.zam")
[ "$(printf '%s\n' "$out" | head -n 1)" = 0 ] || fail "volume typed on the terminal: $out"
same_tree "$work/typed" "volume typed on the terminal"

# An empty line cancels.
out=$(python3 "$answer" "" "$zamx" "-d$work/declined" "$work/set/data.zam")
[ "$(printf '%s\n' "$out" | head -n 1)" = 3 ] || fail "empty answer: $out"
[ -e "$work/declined/tree/a.bin" ] && fail "the incomplete file was left after an empty answer"

# A volume of another archive where the next one should be.
rm -rf "$work/other"
mkdir "$work/other"
"$zampack" -q -v 4k -m0 "$work/other/data.zam" "$work/tree/sub" || fail "zampack other"
cp "$work/other/data.z00" "$work/set/data.z00"
expect 3 "volume of another archive" "$zamx" "-d$work/mixed" "$work/set/data.zam"
grep -q "data.z00 is not the next volume of this archive" "$work/stderr" || fail "no message for a foreign volume"

# Sizes that make no sense are refused before anything is written.
for size in 0 10 1.5m 12q ""; do
    rm -rf "$work/refused"
    mkdir "$work/refused"
    "$zampack" -q -v "$size" "$work/refused/x.zam" "$work/tree" >/dev/null 2>"$work/stderr"
    [ $? = 2 ] || fail "-v '$size' accepted"
    grep -q -- "-v needs a volume size" "$work/stderr" || fail "-v '$size': $(cat "$work/stderr")"
    [ -z "$(ls "$work/refused")" ] || fail "-v '$size' left files"
done

[ "$failures" = 0 ] && echo "all zamx volume checks pass"
[ "$failures" = 0 ]
