# What zamx and zampack print is safe for a terminal and says what goes on:
# names that hold ESC sequences, BEL, CR, a C1 control or a right-to-left
# override reach the output escaped (\x1b, \u0081), in every line that shows
# them (extracting, testing, listing, errors), while the files keep their
# names; progress goes to stderr only on a terminal and only without -q;
# installers get the execute bits that the umask allows.
. "$(dirname "$0")/lib.sh"
zamx="$KX_BIN_DIR/zamx"
zampack="$KX_BIN_DIR/zampack"
term="$KX_SOURCE_DIR/tests/e2e/on_terminal.py"
kx_setup_native
work=$KX_WORK

# raw_controls FILE: the lines of FILE that hold a raw control character
# other than the line end (and, on a terminal, the progress line's own
# "\r...\x1b[K").
raw_controls() {
    python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n")
data = re.sub(rb"\r[^\r\n\x1b]*\x1b\[K", b"", data)
for line in data.split(b"\n"):
    if re.search(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xaa-\xae]|\xe2\x81[\xa6-\xa9]", line):
        print(repr(line))
PY
}

"$KX_BUILD_DIR/helpers/make_test_archive" controls "$work/controls.zam" || kx_die "cannot make the archive"

# zamx: extraction, test, listing (text and JSON), without and with a terminal.
n=0
for args in "-d$work/x" "-t" "-l" "-l --json"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    "$zamx" $args "$work/controls.zam" </dev/null >"$work/out$n" 2>&1
    # shellcheck disable=SC2086
    python3 "$term" "$work/tty$n" "$zamx" -o+ $args "$work/controls.zam"
    for f in "$work/out$n" "$work/tty$n"; do
        bad=$(raw_controls "$f")
        [ -z "$bad" ] || kx_fail "zamx $args printed raw controls: $bad"
    done
done
grep -qF 'Extracting kx_ctl\x1b[2Jclear.txt' "$work/out1" || kx_fail "escaped name missing: $(cat "$work/out1")"
grep -qF 'CRC failed in kx_ctl\x1b[31mbad\x1b[0m.txt' "$work/out1" || kx_fail "escaped name missing in the error"
grep -qF 'Testing kx_ctl\x0dAll files OK.txt  OK' "$work/out2" || kx_fail "escaped CR missing: $(cat "$work/out2")"
grep -qF 'kx_ctl\u0081c1 \u202etxt.exe' "$work/out3" || kx_fail "C1 and override not escaped: $(cat "$work/out3")"
python3 - "$work/out4" <<'PY' || kx_fail "JSON names"
import json, sys
names = [json.loads(line)["name"] for line in open(sys.argv[1], encoding="utf-8")]
assert "kx_ctl\x1b[2Jclear.txt" in names and "kx_ctl\rAll files OK.txt" in names, names
assert "kx_ctl\x81c1 \u202etxt.exe" in names, names
PY
# The files keep their names.
for name in 'kx_ctl\033[2Jclear.txt' 'kx_ctl\033]0;owned\007title.txt' 'kx_ctl bell\007.txt' 'kx_ctl\rAll files OK.txt'; do
    [ -f "$work/x/$(printf "$name")" ] || kx_fail "file $name not extracted under its name"
done

# zampack: names from disk in the file lines, warnings and errors.
mkdir -p "$work/in"
printf 'x\n' >"$work/in/$(printf 'esc\033[2Jname.txt')"
printf 'x\n' >"$work/in/$(printf 'bell\007and?.txt')"
"$zampack" "$work/names.zam" "$work/in" </dev/null >"$work/pack.out" 2>&1 || kx_fail "zampack with control names: $(cat "$work/pack.out")"
"$zampack" --comment "$work/in/$(printf 'gone\033[31m.txt')" "$work/more.zam" "$work/in" </dev/null >>"$work/pack.out" 2>&1 &&
    kx_fail "a missing comment file was accepted"
bad=$(raw_controls "$work/pack.out")
[ -z "$bad" ] || kx_fail "zampack printed raw controls: $bad"
grep -qF 'adding in/esc\x1b[2Jname.txt' "$work/pack.out" || kx_fail "escaped name missing: $(cat "$work/pack.out")"
grep -qF 'gone\x1b[31m.txt' "$work/pack.out" || kx_fail "escaped name missing in the error: $(cat "$work/pack.out")"

# Progress: on a terminal on stderr, not without one, not with -q.
mkdir -p "$work/big"
head -c 3000000 /dev/urandom >"$work/big/random.bin"
seq 1 300000 >"$work/big/numbers.txt"
python3 "$term" "$work/pack.tty" "$zampack" -m0 "$work/big.zam" "$work/big" || kx_fail "zampack on a terminal"
grep -q 'MB of .*%' "$work/pack.tty" || kx_fail "zampack shows no progress on a terminal"
python3 "$term" "$work/packq.tty" "$zampack" -q -m0 "$work/bigq.zam" "$work/big" || kx_fail "zampack -q on a terminal"
[ -s "$work/packq.tty" ] && kx_fail "zampack -q printed: $(cat -v "$work/packq.tty")"
"$zampack" -m0 "$work/big2.zam" "$work/big" >"$work/pack.out2" 2>"$work/pack.err2" || kx_fail "zampack without a terminal"
[ -s "$work/pack.err2" ] && kx_fail "zampack without a terminal wrote to stderr: $(cat -v "$work/pack.err2")"
python3 "$term" "$work/x.tty" "$zamx" -t "$work/big.zam" || kx_fail "zamx -t on a terminal"
grep -q 'MB of .*%' "$work/x.tty" || kx_fail "zamx shows no progress on a terminal"
grep -q 'Testing big/random.bin  OK' "$work/x.tty" || kx_fail "progress hides the Testing lines: $(cat -v "$work/x.tty")"
python3 "$term" "$work/xq.tty" "$zamx" -q -t "$work/big.zam" || kx_fail "zamx -q -t on a terminal"
[ -s "$work/xq.tty" ] && kx_fail "zamx -q printed: $(cat -v "$work/xq.tty")"
"$zamx" -t "$work/big.zam" >/dev/null 2>"$work/x.err" || kx_fail "zamx -t without a terminal"
[ -s "$work/x.err" ] && kx_fail "zamx without a terminal wrote to stderr: $(cat -v "$work/x.err")"

# Installers are programs (module stand-in: any file; plain archives are not).
head -c 4000 /dev/zero >"$work/module.bin"
for mask in 022 077; do
    rm -f "$work/setup.exe" "$work/plain.zam"
    (umask $mask && "$zampack" -q --sfx "$work/module.bin" "$work/setup.exe" "$work/in" &&
        "$zampack" -q "$work/plain.zam" "$work/in") 2>/dev/null || kx_fail "zampack with umask $mask"
    want=$(printf '%o' $((0777 & ~0$mask)))
    [ "$(stat -c %a "$work/setup.exe")" = "$want" ] || kx_fail "installer mode $(stat -c %a "$work/setup.exe") with umask $mask"
    want=$(printf '%o' $((0666 & ~0$mask)))
    [ "$(stat -c %a "$work/plain.zam")" = "$want" ] || kx_fail "archive mode $(stat -c %a "$work/plain.zam") with umask $mask"
done

# Help: every option on a line of its own, and an example.
"$zampack" --help >"$work/help.txt" || kx_fail "zampack --help"
for o in -m0..-m5 -s --comment --sfx --icon --sign --filter= -p --encrypt --encrypt-headers --messages \
    --message-keys --ntfs-data -q -h; do
    grep -q -- "^  $o" "$work/help.txt" || kx_fail "zampack --help lacks $o"
done
grep -q '^Example' "$work/help.txt" || kx_fail "zampack --help has no example"

kx_finish
