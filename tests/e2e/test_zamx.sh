#!/bin/sh
# zamx on the command line: arguments, overwrite switches, questions without
# a terminal, test mode, self-extracting files and exit codes; and archives
# split into volumes by zampack -v: both naming schemes, a missing volume
# without a terminal (absent: CRC code, no part of the file left) and on a
# terminal (the path typed, or an empty line to cancel), a volume of another
# archive, and sizes zampack refuses.
set -u
zamx="$KX_BIN_DIR/zamx"
zampack="$KX_BIN_DIR/zampack"
answer="$(dirname "$0")/answer_on_terminal.py"
make="$KX_BUILD_DIR/helpers/make_test_archive"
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

"$make" basic "$work/basic.zam" && "$make" sfx "$work/setup.exe" && "$make" badcrc "$work/badcrc.zam" || {
    echo "cannot make test archives"
    exit 1
}

# Arguments.
expect 2 "no archive" "$zamx"
expect 2 "unknown option" "$zamx" -x "$work/basic.zam"
expect 2 "two archives" "$zamx" "$work/basic.zam" "$work/basic.zam"
grep -q "Usage: zamx" "$work/stderr" || fail "usage text missing"

# Plain extraction, with the lines of the information window.
expect 0 "extract" "$zamx" "-d$work/a" "$work/basic.zam"
[ "$(cat "$work/a/sub/inner.txt")" = "inner" ] || fail "inner.txt content"
[ "$(cat "$work/a/top.txt")" = "top" ] || fail "top.txt content"
grep -qx 'Extracting top.txt' "$work/stdout" || fail "no Extracting line"
expect 0 "destination several levels deep" "$zamx" "-d$work/new1/new2/new3" "$work/basic.zam"
[ -f "$work/new1/new2/new3/sub/inner.txt" ] || fail "nothing extracted into a new nested destination"
(cd "$work" && "$zamx" -dnew4/new5 basic.zam >/dev/null 2>&1) || fail "relative nested destination"
[ -f "$work/new4/new5/top.txt" ] || fail "nothing extracted into a relative nested destination"

# Existing files: asking without a terminal cancels, -o- skips, -o+ replaces.
echo changed >"$work/a/top.txt"
expect 255 "question without a terminal" "$zamx" "-d$work/a" "$work/basic.zam"
[ "$(cat "$work/a/top.txt")" = "changed" ] || fail "file replaced without an answer"
expect 0 "skip existing" "$zamx" "-d$work/a" -o- "$work/basic.zam"
[ "$(cat "$work/a/top.txt")" = "changed" ] || fail "-o- replaced a file"
expect 0 "replace existing" "$zamx" "-d$work/a" -o+ "$work/basic.zam"
[ "$(cat "$work/a/top.txt")" = "top" ] || fail "-o+ did not replace"

# On a terminal the question is asked: n keeps the file, y replaces it, q
# stops the run with 255 without the hint meant for runs without a terminal.
ask() {
    python3 "$answer" "$1" "$zamx" "-d$work/a" "$work/basic.zam" >"$work/term"
    head -n 1 "$work/term"
}
echo changed >"$work/a/top.txt"
[ "$(ask n)" = 0 ] || fail "answer n: exit code $(head -n 1 "$work/term")"
[ "$(cat "$work/a/top.txt")" = "changed" ] || fail "answer n replaced the file"
[ "$(ask q)" = 255 ] || fail "answer q: exit code $(head -n 1 "$work/term")"
[ "$(cat "$work/a/top.txt")" = "changed" ] || fail "answer q replaced the file"
grep -q -- "-o+" "$work/term" && fail "answer q printed the hint for runs without a terminal"
[ "$(ask y)" = 0 ] || fail "answer y: exit code $(head -n 1 "$work/term")"
[ "$(cat "$work/a/top.txt")" = "top" ] || fail "answer y did not replace the file"

# Self-extracting file: the archive is found behind the program image.
expect 0 "self-extracting file" "$zamx" "-d$work/b" "$work/setup.exe"
[ -f "$work/b/sub/inner.txt" ] || fail "nothing extracted from the module"

# CRC error: exit code 3, message on stderr, the broken file is not left.
expect 3 "crc error" "$zamx" "-d$work/c" "$work/badcrc.zam"
grep -qx 'CRC failed in bad.txt' "$work/stderr" || fail "no CRC message"
[ -f "$work/c/good.txt" ] || fail "good file missing"
[ -e "$work/c/bad.txt" ] && fail "broken file left behind"

# Test mode writes nothing and still finds the error.
expect 3 "test mode" "$zamx" -t "-d$work/d" "$work/badcrc.zam"
[ -e "$work/d" ] && fail "test mode wrote something"

# Not an archive, and a missing file.
echo "plain text" >"$work/text.zam"
expect 1 "not an archive" "$zamx" "-d$work/e" "$work/text.zam"
expect 6 "missing archive" "$zamx" "-d$work/e" "$work/missing.zam"

# Volumes.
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
grep -qx 'CRC failed in tree/a.bin' "$work/stderr" || fail "no CRC message for the incomplete file"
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

# Ctrl-C at the question stops the run as a user's stop, and takes the
# incomplete file with it.
out=$(python3 "$answer" SIGINT "$zamx" "-d$work/interrupted" "$work/set/data.zam")
[ "$(printf '%s\n' "$out" | head -n 1)" = 255 ] || fail "interrupt at the question: $out"
[ -e "$work/interrupted/tree/a.bin" ] && fail "the incomplete file was left after an interrupt"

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

[ "$failures" = 0 ] && echo "all zamx checks pass"
[ "$failures" = 0 ]
