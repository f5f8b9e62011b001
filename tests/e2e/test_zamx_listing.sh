# zamx -l lists every entry with its size, packed size, ratio, time,
# attributes, method, CRC-32 and flags; -l --json gives the same as one JSON
# object a line; encrypted heads ask for the password (typed on a terminal,
# or given with -p); zamx -t says "Testing NAME  OK" per item and ends with a
# summary. Names are shown with '/'.
. "$(dirname "$0")/lib.sh"
zamx="$KX_BIN_DIR/zamx"
zampack="$KX_BIN_DIR/zampack"
term="$KX_SOURCE_DIR/tests/e2e/on_terminal.py"
kx_setup_native
work=$KX_WORK

mkdir -p "$work/src/docs/deep"
seq 1 20000 >"$work/src/docs/numbers.txt"
printf 'small\n' >"$work/src/docs/deep/small.txt"
seq 5000 9000 >"$work/src/docs/deep/more.txt"
chmod a-w "$work/src/docs/deep/small.txt"
touch -d '2021-06-15 12:30:22' "$work/src/docs/numbers.txt"
"$zampack" -q -m3 -s "$work/solid.zam" "$work/src" || kx_die "zampack failed"
"$zampack" -q -m2 -p secret --encrypt-headers "$work/heads.zam" "$work/src" || kx_die "zampack failed"

# Text listing: a line per entry with its fields, and the totals.
"$zamx" -l "$work/solid.zam" >"$work/list.txt" 2>&1 || kx_fail "zamx -l: $(cat "$work/list.txt")"
line=$(grep ' src/docs/numbers.txt$' "$work/list.txt")
[ -n "$line" ] || kx_fail "no line for src/docs/numbers.txt: $(cat "$work/list.txt")"
set -- $line
[ "$1" = "$(stat -c %s "$work/src/docs/numbers.txt")" ] || kx_fail "size column: $line"
[ "$1" -gt "$2" ] || kx_fail "packed column not smaller: $line"
[ "$4 $5" = "2021-06-15 12:30:22" ] || kx_fail "time column: $line"
[ "$6" = "....A" ] || kx_fail "attribute column: $line"
[ "$7" = "m3/29" ] || kx_fail "method column: $line"
[ "$8" = "$(python3 -c 'import sys,zlib; print("%08x" % zlib.crc32(open(sys.argv[1],"rb").read()))' "$work/src/docs/numbers.txt")" ] ||
    kx_fail "CRC column: $line"
grep -q ' \.R..A .* src/docs/deep/small.txt$' "$work/list.txt" || kx_fail "read-only file not marked: $(cat "$work/list.txt")"
grep -q ' D\.\.\.\. .* src/docs/deep/$' "$work/list.txt" || kx_fail "folder not marked"
# Every file after the first continues the solid stream.
[ "$(grep -c ' s  *src/docs/' "$work/list.txt")" = 2 ] || kx_fail "solid flags: $(cat "$work/list.txt")"
grep -q '3 files, 3 folders' "$work/list.txt" || kx_fail "totals line missing"

# JSON lines: every line parses, with the same fields.
"$zamx" -l --json "$work/solid.zam" >"$work/list.json" || kx_fail "zamx -l --json"
python3 - "$work/list.json" "$work/src" <<'PY' || kx_fail "JSON listing"
import json, os, sys, zlib
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
names = {r["name"]: r for r in rows}
assert set(names) == {"src", "src/docs", "src/docs/deep", "src/docs/numbers.txt", "src/docs/deep/small.txt",
                      "src/docs/deep/more.txt"}, names.keys()
n = names["src/docs/numbers.txt"]
data = open(os.path.join(sys.argv[2], "docs/numbers.txt"), "rb").read()
assert n["type"] == "file" and n["size"] == len(data) and n["packed"] < n["size"], n
assert n["crc32"] == "%08x" % zlib.crc32(data), n
assert n["method"] == "packed" and n["level"] == 3 and n["modified"] == "2021-06-15T12:30:22", n
assert sum(r["solid"] for r in rows) == 2 and names["src/docs"]["type"] == "folder", rows
assert names["src/docs/deep/small.txt"]["attributes"] == ".R..A", names
assert all(r["encrypted"] is False and r["split_before"] is False for r in rows)
PY

# Encrypted heads: -p, a password typed on the terminal, a wrong one, none.
"$zamx" -l -psecret "$work/heads.zam" >"$work/heads.txt" 2>&1 || kx_fail "zamx -l -p: $(cat "$work/heads.txt")"
grep -q 'encrypted heads' "$work/heads.txt" || kx_fail "encrypted heads not said"
grep -q ' e  *src/docs/numbers.txt$' "$work/heads.txt" || kx_fail "encrypted flag missing: $(cat "$work/heads.txt")"
python3 "$term" "$work/typed.txt" --answer "Password for" secret "$zamx" -l --json "$work/heads.zam" ||
    kx_fail "password typed on the terminal: $(cat "$work/typed.txt")"
grep -q '"name":"src/docs/numbers.txt".*"encrypted":true' "$work/typed.txt" || kx_fail "listing after the typed password"
rc=0
"$zamx" -l -pwrong "$work/heads.zam" >"$work/wrong.txt" 2>&1 || rc=$?
[ "$rc" = 3 ] || kx_fail "wrong password: exit code $rc"
grep -q 'wrong password' "$work/wrong.txt" || kx_fail "no wrong-password message"
rc=0
"$zamx" -l "$work/heads.zam" </dev/null >"$work/none.txt" 2>&1 || rc=$?
[ "$rc" = 255 ] || kx_fail "no password without a terminal: exit code $rc"
grep -q 'give it with -p' "$work/none.txt" || kx_fail "no hint to give -p: $(cat "$work/none.txt")"

# Test mode: Testing NAME  OK per item and the summary.
"$zamx" -t "$work/solid.zam" >"$work/test.txt" 2>&1 || kx_fail "zamx -t: $(cat "$work/test.txt")"
grep -qx 'Testing src/docs/numbers.txt  OK' "$work/test.txt" || kx_fail "no Testing line: $(cat "$work/test.txt")"
grep -qx 'Tested 3 files and 3 folders: all OK' "$work/test.txt" || kx_fail "no summary: $(cat "$work/test.txt")"
"$KX_BUILD_DIR/helpers/make_test_archive" badcrc "$work/badcrc.zam"
rc=0
"$zamx" -t "$work/badcrc.zam" >"$work/bad.txt" 2>&1 || rc=$?
[ "$rc" = 3 ] || kx_fail "zamx -t of a damaged archive: exit code $rc"
grep -qx 'Testing good.txt  OK' "$work/bad.txt" || kx_fail "sound file not OK"
grep -qx 'Testing bad.txt' "$work/bad.txt" || kx_fail "damaged file line"
grep -q 'bad.txt.*OK' "$work/bad.txt" && kx_fail "damaged file said OK"
grep -qx 'Tested 2 files and 0 folders: 1 error (exit code 3)' "$work/bad.txt" || kx_fail "summary: $(cat "$work/bad.txt")"
"$zamx" -t -q "$work/solid.zam" >"$work/quiet.txt" 2>&1 || kx_fail "zamx -t -q"
[ -s "$work/quiet.txt" ] && kx_fail "zamx -q printed: $(cat "$work/quiet.txt")"

# Help and argument checks.
"$zamx" --help >"$work/help.txt" || kx_fail "zamx --help"
for o in -d -p -o+ -o- -t -l --json -q; do
    grep -q -- "^  $o" "$work/help.txt" || kx_fail "help lacks $o"
done
rc=0
"$zamx" --json "$work/solid.zam" >/dev/null 2>&1 || rc=$?
[ "$rc" = 2 ] || kx_fail "--json without -l: exit code $rc"

kx_finish
