# The visible start dialog under the virtual display: Install pressed by
# keyboard extracts and ends with 0; Cancel before extraction ends with 255
# and extracts nothing; -s2 shows the dialog and runs by itself.
# Screenshots land in <build>/screenshots.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"

title="Kestrix self-extracting archive"
kx_make_tree "$KX_WORK/tree"
printf 'Welcome to the demo installer.\nPress Install to unpack the files.\n' >"$KX_WORK/comment.txt"
kx_zampack -m3 --comment "$KX_WORK/comment.txt" --sfx "$KX_MODULE" "$KX_WORK/setup.exe" "$KX_WORK/tree"


dest="$KX_WORK/installed"
rm -f "$KX_WORK/rc"
kx_run_bg "$KX_WORK/setup.exe" "-d$(kx_winpath "$dest")" &
pid=$!
if id=$(kx_wait_window "$title"); then
    sleep 1
    kx_screenshot start_dialog
    kx_press "$id" Return
else
    kx_fail "the start dialog did not appear"
fi
kx_wait_bg "$pid"
kx_expect_code 0 "Install pressed"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

dest="$KX_WORK/cancelled"
kx_run_bg "$KX_WORK/setup.exe" "-d$(kx_winpath "$dest")" &
pid=$!
if id=$(kx_wait_window "$title"); then
    sleep 1
    kx_press "$id" Escape
else
    kx_fail "the start dialog did not appear"
fi
kx_wait_bg "$pid"
kx_expect_code 255 "Cancel pressed before extraction"
kx_expect_no_files "$dest"

dest="$KX_WORK/auto"
kx_run "$KX_WORK/setup.exe" -s2 "-d$(kx_winpath "$dest")"
kx_expect_code 0 "-s2 run without a click"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# -s2 over existing files: the start dialog is on screen behind the replace
# question, and "No to All" keeps every existing file as it is.
dest="$KX_WORK/auto"
printf 'kept\n' >"$dest/tree/readme.txt"
kx_run_bg "$KX_WORK/setup.exe" -s2 "-d$(kx_winpath "$dest")" &
pid=$!
if box=$(kx_wait_window "^Confirm file replace$"); then
    sleep 1
    kx_screenshot replace_question
    [ -n "$(xdotool search --onlyvisible --name "$title" 2>/dev/null)" ] ||
        kx_fail "-s2: the start dialog is not visible during the run"
    kx_press "$box" alt+l
else
    kx_fail "no replace question for an existing file"
fi
wait "$pid"
[ "$(cat "$dest/tree/readme.txt")" = "kept" ] || kx_fail "No to All replaced an existing file"
cmp -s "$KX_WORK/tree/docs/manual.txt" "$dest/tree/docs/manual.txt" || kx_fail "an existing file was damaged"

# Rename at the replace question: the new name can be typed at once (the
# field for it has the focus) and the file lands under it; the old one stays.
dest="$KX_WORK/renamed"
mkdir -p "$dest/tree"
printf 'kept\n' >"$dest/tree/readme.txt"
kx_run_bg "$KX_WORK/setup.exe" -s2 "-d$(kx_winpath "$dest")" &
pid=$!
if box=$(kx_wait_window "^Confirm file replace$"); then
    sleep 1
    kx_press "$box" alt+r
    if rename=$(kx_wait_window "^Rename$"); then
        sleep 1
        kx_screenshot rename_dialog
        kx_type_into "$rename" "new-readme.txt"
    else
        kx_fail "no rename dialog"
    fi
else
    kx_fail "no replace question for the rename case"
fi
kx_wait_bg "$pid"
kx_expect_code 0 "rename at the replace question"
[ "$(cat "$dest/tree/readme.txt")" = "kept" ] || kx_fail "Rename replaced the existing file"
cmp -s "$KX_WORK/tree/readme.txt" "$dest/new-readme.txt" || kx_fail "the renamed file is missing or differs"

# A damaged installer in -s2: the dialog stays in close mode behind the
# summary box; OK, then Close ends the run with the CRC code.
kx_zampack -m0 --sfx "$KX_MODULE" "$KX_WORK/damaged.exe" "$KX_WORK/tree"
offset=$(grep -obUa "line 100 of the manual" "$KX_WORK/damaged.exe" | head -n 1 | cut -d: -f1)
printf 'X' | dd of="$KX_WORK/damaged.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
dest="$KX_WORK/damaged"
kx_run_bg "$KX_WORK/damaged.exe" -s2 "-d$(kx_winpath "$dest")" &
pid=$!
if box=$(kx_wait_window "^Error$"); then
    sleep 1
    kx_screenshot summary_box
    kx_press "$box" Return
    sleep 1
    id=$(kx_wait_window "$title")
    kx_press "$id" Return
else
    kx_fail "no summary box after a damaged run"
fi
kx_wait_bg "$pid"
kx_expect_code 3 "damaged run closed by the user"
[ ! -e "$dest/tree/docs/manual.txt" ] || kx_fail "the damaged file was left in the destination"

# Cancel while a large file is being written: the run stops with 255 and the
# half-written file is removed. Escape is pressed only once the file is on
# disk and not yet complete (shorter than its size, or, when its length was
# set beforehand, with its last bytes not yet written), so the Cancel lands
# in the middle of it; 200 MB of stored data take Wine seconds.
size=200000000
mkdir -p "$KX_WORK/big"
head -c $size /dev/zero | tr '\0' 'K' >"$KX_WORK/big/letters.bin"
kx_zampack -m0 --sfx "$KX_MODULE" "$KX_WORK/big.exe" "$KX_WORK/big"
rm -rf "$KX_WORK/big"
dest="$KX_WORK/cancelled during the run"
out="$dest/big/letters.bin"
kx_run_bg "$KX_WORK/big.exe" -s2 "-d$(kx_winpath "$dest")" &
pid=$!
if id=$(kx_wait_window "$title"); then
    i=0
    while [ $i -lt 600 ] && [ ! -s "$out" ]; do
        sleep 0.05
        i=$((i + 1))
    done
    written=$(stat -c %s "$out" 2>/dev/null || echo 0)
    tail_byte=$(tail -c 1 "$out" 2>/dev/null | od -An -c | tr -d ' ')
    kx_press "$id" Escape
    if [ "$written" -eq 0 ] || { [ "$written" -ge $size ] && [ "$tail_byte" = "K" ]; }; then
        kx_fail "Escape did not land in the middle of the file ($written of $size bytes, last byte [$tail_byte])"
    fi
else
    kx_fail "the start dialog did not appear"
fi
kx_wait_bg "$pid"
kx_expect_code 255 "Cancel pressed during extraction"
[ ! -e "$out" ] || kx_fail "the half-written file was left after Cancel"
rm -rf "$KX_WORK/big.exe" "$dest"

kx_finish
