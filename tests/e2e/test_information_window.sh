# The information window after a run with an error among many files: it
# holds every "Extracting" line of the run in the order of the archive, with
# the error line right after the damaged file's line and nothing lost at the
# end, and the progress bar shows how far the run came (a hidden dialog's
# bar is set only when it is shown), whether the dialog was on screen during
# the run (-s2) or hidden until the summary (the script's Silent=1 without
# the -s switch). A silent run of the same many files extracts them all.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"
command -v python3 >/dev/null 2>&1 || kx_skip "python3 is not installed"

title="Kestrix self-extracting archive"
count=300
damaged=150
mkdir -p "$KX_WORK/tree"
i=1
while [ $i -le $count ]; do
    n=$(printf '%03d' $i)
    if [ $i -eq $damaged ]; then
        echo "the damaged file $n" >"$KX_WORK/tree/f$n.txt"
    else
        echo "content of file $n" >"$KX_WORK/tree/f$n.txt"
    fi
    i=$((i + 1))
done

# The lines the window must hold: one per entry of the archive, in its order,
# and the CRC error after the damaged file.
expected_lines() {
    "$KX_BIN_DIR/zamx" -l --json "$1" | python3 -c '
import json, sys
for line in sys.stdin:
    name = json.loads(line)["name"].replace("/", "\\")
    print("Extracting " + name)
    if name.endswith("f%03d.txt" % int(sys.argv[1])):
        print("CRC failed in " + name)
' "$damaged"
}

# check_window CASE PROBE INSTALLER: the window's lines against the expected.
check_window() {
    grep '^child 103 ' "$2" | tr -d '\r' | sed 's/^child 103 [^ ]* [-0-9]* [-0-9]* [-0-9]* [-0-9]* //' |
        tr '|' '\n' | grep -v '^$' >"$KX_WORK/$1.shown"
    expected_lines "$3" >"$KX_WORK/$1.expected"
    [ "$(wc -l <"$KX_WORK/$1.expected")" -gt $count ] || kx_die "$1: no listing of $3"
    if cmp -s "$KX_WORK/$1.expected" "$KX_WORK/$1.shown"; then
        kx_log "ok: $1: the window shows all $(wc -l <"$KX_WORK/$1.shown") lines"
    else
        kx_fail "$1: the window differs from the run: $(diff "$KX_WORK/$1.expected" "$KX_WORK/$1.shown" | head -n 8 | tr '\n' ' ')"
    fi
    # The last file ends a few dozen bytes before the archive's end block.
    position=$(grep '^child 104 ' "$2" | tr -d '\r' | sed -n 's/.* position \([0-9]*\)$/\1/p')
    [ "${position:-0}" -ge 99 ] || kx_fail "$1: the progress bar stands at ${position:-nothing}, not at the run's end"
}

# Stored, so that one byte of the damaged file can be changed in place.
damage() {
    offset=$(grep -obUa "the damaged file" "$1" | head -n 1 | cut -d: -f1)
    [ -n "$offset" ] || kx_die "no damaged file's data in $1"
    printf 'X' | dd of="$1" bs=1 seek="$offset" conv=notrunc 2>/dev/null
}

kx_zampack -m0 --sfx "$KX_MODULE" "$KX_WORK/shown.exe" "$KX_WORK/tree"
damage "$KX_WORK/shown.exe"
printf 'Silent=1\r\n' >"$KX_WORK/hidden.txt"
kx_zampack -m0 --script "$KX_WORK/hidden.txt" --sfx "$KX_MODULE" "$KX_WORK/hidden.exe" "$KX_WORK/tree"
damage "$KX_WORK/hidden.exe"

for case in shown hidden; do
    dest="$KX_WORK/$case"
    if [ $case = shown ]; then
        timeout "$KX_TIMEOUT" wine "$KX_WORK/$case.exe" -s2 "-d$(kx_winpath "$dest")" >/dev/null 2>&1 &
    else
        timeout "$KX_TIMEOUT" wine "$KX_WORK/$case.exe" "-d$(kx_winpath "$dest")" >/dev/null 2>&1 &
    fi
    pid=$!
    if kx_probe_after_summary "^Error$" "$title" "$KX_WORK/$case.probe" "information_window_$case"; then
        check_window $case "$KX_WORK/$case.probe" "$KX_WORK/$case.exe"
    fi
    KX_RC=0
    wait "$pid" || KX_RC=$?
    kx_expect_code 3 "$case run with a damaged file"
    [ "$(kx_list_files "$dest" | wc -l)" -eq $((count - 1)) ] || kx_fail "$case: not every sound file was extracted"
done

# The silent switch on the same many files, packed: all of them, and a clean end.
kx_zampack -m3 --sfx "$KX_MODULE" "$KX_WORK/sound.exe" "$KX_WORK/tree"
kx_run "$KX_WORK/sound.exe" -s "-d$(kx_winpath "$KX_WORK/sound")"
kx_expect_code 0 "silent run over $count files"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/sound/tree"

kx_finish
