# Translation blocks under Wine: the module's image holds neither the block
# marker nor the start of the archive signature; without a block (or with one
# behind the archive) the dialogs stay English and left-to-right; a block
# translates the title, control texts and string-table texts apart (the
# Install button's "Close" comes from the string table), scales a dialog by
# its factors and lays dialogs out right-to-left. Dialog contents are read
# with the dialog_probe helper; screenshots land in <build>/screenshots.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"
command -v python3 >/dev/null 2>&1 || kx_skip "python3 is not installed"

# The search for a block stops at these; the module must not hold them.
for pattern in '\*\*\*messages\*\*' 'Zam!\x1a\x07'; do
    if LC_ALL=C grep -q -a -P "$pattern" "$KX_MODULE"; then
        kx_fail "the module image holds $pattern in one piece"
    fi
done

title="Kestrix self-extracting archive"
mkdir -p "$KX_WORK/tree"
printf 'one file\n' >"$KX_WORK/tree/file.txt"
printf 'Welcome.\n' >"$KX_WORK/comment.txt"

# key KIND CONTEXT TEXT: the key of a text, the way the module computes it.
key() {
    python3 -c 'import sys, zlib; print("%08x" % zlib.crc32((sys.argv[1] + sys.argv[2] + sys.argv[3]).encode("cp1252")))' "$@"
}

# installer NAME [MESSAGES_FILE]
installer() {
    if [ $# -gt 1 ]; then
        kx_zampack -m3 --comment "$KX_WORK/comment.txt" --messages "$2" --sfx "$KX_MODULE" "$KX_WORK/$1" "$KX_WORK/tree"
    else
        kx_zampack -m3 --comment "$KX_WORK/comment.txt" --sfx "$KX_MODULE" "$KX_WORK/$1" "$KX_WORK/tree"
    fi
}

# show INSTALLER TITLE_PART SHOT: starts the installer, saves the probe's
# report to $KX_WORK/SHOT.probe and a screenshot, then presses Escape.
show() {
    rm -f "$KX_WORK/$3.probe"
    timeout "$KX_TIMEOUT" wine "$KX_WORK/$1" "-d$(kx_winpath "$KX_WORK/dest")" >/dev/null 2>&1 &
    pid=$!
    if kx_probe "$2" "$KX_WORK/$3.probe"; then
        kx_screenshot "$3"
        id=$(kx_wait_window "$2") && kx_press "$id" Escape
    else
        kx_fail "$1: no window titled like '$2'"
        wineserver -k 2>/dev/null
    fi
    wait "$pid"
}

# line_of SHOT ID: the probe's line of control ID ("window" for the dialog
# itself); text_of SHOT ID: the text on it.
line_of() {
    if [ "$2" = window ]; then grep '^window ' "$KX_WORK/$1.probe"; else grep "^child $2 " "$KX_WORK/$1.probe"; fi |
        tr -d '\r'
}
text_of() {
    if [ "$2" = window ]; then line_of "$1" "$2" | cut -d' ' -f10-; else line_of "$1" "$2" | cut -d' ' -f8-; fi
}

expect_text() {
    got=$(text_of "$1" "$2")
    [ "$got" = "$3" ] || kx_fail "$1: control $2 shows '$got', expected '$3'"
}

# --- without a block: English, left-to-right ---------------------------------
installer plain.exe
show plain.exe "$title" plain
expect_text plain window "$title"
expect_text plain 1 "Install"
expect_text plain 2 "Cancel"
exstyle=$(line_of plain window | cut -d' ' -f2)
[ $((0x$exstyle & 0x400000)) -eq 0 ] || kx_fail "plain: right-to-left without a block"

# --- a block behind the archive signature is not found ------------------------
cp "$KX_WORK/plain.exe" "$KX_WORK/late.exe"
{
    printf '***messages**\r\n'
    printf '%s="Late title"\r\n' "$(key '$' STARTDLG "$title")"
} >>"$KX_WORK/late.exe"
show late.exe "$title" late
expect_text late window "$title"

# --- texts, keys apart, size factors ------------------------------------------
cat >"$KX_WORK/test-messages.txt" <<EOF
; test block
$(key '$' STARTDLG "")="120*110"
$(key '$' STARTDLG "$title")="Translated title"
$(key '$' STARTDLG Cancel)="Stop"
EOF
installer scaled.exe "$KX_WORK/test-messages.txt"
show scaled.exe "Translated title" scaled
expect_text scaled window "Translated title"
expect_text scaled 2 "Stop"
expect_text scaled 1 "Install"
# The dialog and every control, placed as the factors say (compared with the
# English dialog: same template, same system metrics).
python3 - "$KX_WORK/plain.probe" "$KX_WORK/scaled.probe" >"$KX_WORK/geometry.out" 2>&1 <<'EOF' ||
import sys

def read(path):
    window, children = None, []
    for line in open(path, encoding="utf-8"):
        w = line.split(" ")
        if w[0] == "window":
            window = [int(v) for v in w[2:9]]
        elif w[0] == "child":
            children.append((int(w[1]), w[2], [int(v) for v in w[3:7]]))
    return window, children

def trunc(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q

(plain, plain_children), (scaled, scaled_children) = read(sys.argv[1]), read(sys.argv[2])
h, v = 120, 110
l, t, r, b, cw, ch, dlgframe = plain
frame_w, frame_h = (r - l) - cw + 1, (b - t) - ch + 1
want_w, want_h = trunc(cw * h, 100) + frame_w, trunc(ch * v, 100) + frame_h
got_w, got_h = scaled[2] - scaled[0], scaled[3] - scaled[1]
bad = []
if (got_w, got_h) != (want_w, want_h):
    bad.append(f"dialog {got_w}x{got_h}, expected {want_w}x{want_h}")
# A child's place: from its place in the English dialog, relative to the
# window's corner less the frame (the height less the system's dialog frame).
border = (r - l - cw) // 2
frame_h -= dlgframe
sl, st = scaled[0], scaled[1]
client_l, client_t = sl + border, scaled[3] - border - scaled[5]
if len(plain_children) != len(scaled_children):
    bad.append("different controls")
for (pid, pclass, (cl, ct, cr, cb)), (sid, sclass, (ql, qt, qr, qb)) in zip(plain_children, scaled_children):
    x = trunc((cl - l - frame_w // 2) * h, 100)
    y = trunc((ct - t - frame_h) * v, 100)
    w = trunc((cr - cl + 1) * h, 100)
    hh = trunc((cb - ct + 1) * v, 100)
    got = (ql - client_l, qt - client_t, qr - ql, qb - qt)
    want = (x, y, w, hh)
    if sid in (103, 105):
        # Changed after the translation: the text area is replaced by a rich
        # edit, the picture takes the size of its bitmap.
        continue
    if sclass == "ComboBox":
        got, want = got[:3], want[:3]  # the height set is the list's; the box keeps the font's
    if got != want:
        bad.append(f"control {sid} ({sclass}) at {got}, expected {(x, y, w, hh)}")
print("\n".join(bad) if bad else f"dialog {got_w}x{got_h}, {len(scaled_children)} controls placed")
sys.exit(1 if bad else 0)
EOF
    kx_fail "scaled dialog: $(cat "$KX_WORK/geometry.out")"
kx_log "geometry: $(head -n 3 "$KX_WORK/geometry.out")"

# --- the string table's "Close" on the Install button, in German ----------------
# A damaged file makes the run end in close mode behind the summary box.
kx_zampack -m0 --messages "$KX_SOURCE_DIR/docs/messages-de.txt" --sfx "$KX_MODULE" "$KX_WORK/damaged.exe" "$KX_WORK/tree"
offset=$(grep -obUa "one file" "$KX_WORK/damaged.exe" | head -n 1 | cut -d: -f1)
printf 'X' | dd of="$KX_WORK/damaged.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
timeout "$KX_TIMEOUT" wine "$KX_WORK/damaged.exe" -s2 "-d$(kx_winpath "$KX_WORK/damaged")" >/dev/null 2>&1 &
pid=$!
if kx_probe_after_summary "^Fehler$" "Kestrix selbstentpackendes Archiv" "$KX_WORK/german.probe" german_close; then
    expect_text german 1 "Schließen"
    expect_text german 2 "Abbrechen"
    expect_text german window "Kestrix selbstentpackendes Archiv"
    text_of german 103 | grep -q "CRC-Fehler in" || kx_fail "german: the log is not German: $(text_of german 103)"
fi
wait "$pid"

# --- right-to-left ----------------------------------------------------------------
printf '%s="RTL"\n' "$(key '$' LTR LTR)" >"$KX_WORK/rtl-messages.txt"
installer rtl.exe "$KX_WORK/rtl-messages.txt"
show rtl.exe "$title" rtl
exstyle=$(line_of rtl window | cut -d' ' -f2)
[ -n "$exstyle" ] && [ $((0x$exstyle & 0x400000)) -ne 0 ] || kx_fail "rtl: the dialog is not right-to-left (exstyle $exstyle)"

kx_finish
