#!/bin/sh
# zamx on the command line: arguments, overwrite switches, questions without
# a terminal, test mode, self-extracting files and exit codes.
set -u
zamx="$KX_BIN_DIR/zamx"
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
    python3 "$(dirname "$0")/answer_on_terminal.py" "$1" "$zamx" "-d$work/a" "$work/basic.zam" >"$work/term"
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

[ "$failures" = 0 ] && echo "all zamx checks pass"
[ "$failures" = 0 ]
