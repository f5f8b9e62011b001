# zampack --icon: the installer carries the author's icon in place of the
# module's, in every size of the icon file, read back by wrestool and by the
# Windows resource loader under Wine; the PE headers stay sound (checked on
# their own by pe_check.py) and the installer runs and extracts. An icon
# larger than the module's moves the base relocations up; a smaller one
# shrinks the resources. Bad input (a text file as icon, a cut icon, an
# image above 256 pixels, a module that is no program) ends with 2 and
# writes nothing.
. "$(dirname "$0")/lib.sh"
kx_setup
zampack=$KX_BIN_DIR/zampack
[ -x "$zampack" ] || kx_skip "zampack is not built"
command -v convert >/dev/null 2>&1 || kx_skip "ImageMagick is not installed (make deps)"
command -v wrestool >/dev/null 2>&1 || kx_skip "wrestool is not installed (make deps)"
probe=$KX_WIN_BUILD_DIR/helpers/icon_probe.exe
[ -f "$probe" ] || kx_die "no $probe (run make win)"
check=$KX_SOURCE_DIR/tests/e2e/pe_check.py

kx_make_tree "$KX_WORK/src"
convert -size 256x256 gradient:blue-yellow -define icon:auto-resize=256,64,48,32,16 "$KX_WORK/large.ico" ||
    kx_die "convert could not make an icon"
convert -size 16x16 xc:red "$KX_WORK/small.ico" || kx_die "convert could not make an icon"

for icon in large small; do
    setup=$KX_WORK/$icon.exe
    kx_zampack --icon "$KX_WORK/$icon.ico" --sfx "$KX_MODULE" "$setup" "$KX_WORK/src"
    result=$(python3 "$check" "$setup")
    [ "$result" = ok ] && kx_log "ok: $icon: PE headers sound" || kx_fail "$icon: $result"
    # wrestool rebuilds the icon file from group 100: the same directory and images.
    wrestool -x -t14 -n100 "$setup" >"$KX_WORK/$icon-back.ico" 2>/dev/null
    size=$(stat -c %s "$KX_WORK/$icon.ico")
    cmp -s -n "$size" "$KX_WORK/$icon.ico" "$KX_WORK/$icon-back.ico" || kx_fail "$icon: wrestool reads another icon back"
    # The other resources are still there.
    for r in "--type=5 --name='STARTDLG'" "--type=16 --name=1" "--type=24 --name=1" "--type=2 --name=101"; do
        wrestool -l "$setup" | grep -q -- "$r" || kx_fail "$icon: resource $r lost"
    done
    timeout 60 wine "$probe" "$(kx_winpath "$setup")" >"$KX_WORK/$icon-probe.txt" 2>/dev/null ||
        kx_fail "$icon: the resource loader cannot read the icon: $(cat "$KX_WORK/$icon-probe.txt")"
    images=$(grep -c '^icon ' "$KX_WORK/$icon-probe.txt")
    want=$(python3 -c 'import struct,sys; print(struct.unpack_from("<H", open(sys.argv[1],"rb").read(), 4)[0])' "$KX_WORK/$icon.ico")
    [ "$images" = "$want" ] && kx_log "ok: $icon: $images images through the loader" ||
        kx_fail "$icon: the loader sees $images images, the icon file has $want"
    dest="$KX_WORK/dest-$icon"
    kx_run "$setup" -s "-d$(kx_winpath "$dest")"
    kx_expect_code 0 "installer with the $icon icon"
    kx_expect_same_tree "$KX_WORK/src" "$dest/src"
done
grep -q '^icon 256x256 ' "$KX_WORK/large-probe.txt" || kx_fail "the 256-pixel image is missing"
[ "$(stat -c %s "$KX_WORK/small.exe")" -lt "$(stat -c %s "$KX_WORK/large.exe")" ] || kx_fail "the small icon did not shrink the module"

# Bad input: exit code 2 with the reason, nothing under the installer's name.
printf 'plain text, no icon\n' >"$KX_WORK/text.ico"
head -c 100 "$KX_WORK/large.ico" >"$KX_WORK/cut.ico"
python3 - "$KX_WORK" <<'PY'
import struct, sys
# One bitmap image of SIDE pixels: header, palette, colour rows and mask rows.
def icon(side, bits):
    bitmap = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"\0" * (4 << bits if bits <= 8 else 0)
    image = bitmap + palette + b"\0" * (side * side * bits // 8 + side * side // 8)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, bits, len(image), 22) + image
open(sys.argv[1] + "/wide.ico", "wb").write(icon(512, 8))
open(sys.argv[1] + "/huge.ico", "wb").write(icon(512, 32))
PY
printf 'not a program\n' >"$KX_WORK/text.sfx"
refused() {
    what=$1
    text=$2
    shift 2
    rc=0
    "$zampack" -q "$@" "$KX_WORK/bad.exe" "$KX_WORK/src" >"$KX_WORK/refused.log" 2>&1 || rc=$?
    [ "$rc" -eq 2 ] || kx_fail "$what: exit code $rc, expected 2"
    grep -q -- "$text" "$KX_WORK/refused.log" || kx_fail "$what: no '$text' in: $(cat "$KX_WORK/refused.log")"
    [ -z "$(find "$KX_WORK" -maxdepth 1 -name 'bad.exe*')" ] && kx_log "ok: $what refused" || kx_fail "$what: something was written"
}
refused "a text file as icon" "not an icon file" --icon "$KX_WORK/text.ico" --sfx "$KX_MODULE"
refused "a cut icon" "damaged" --icon "$KX_WORK/cut.ico" --sfx "$KX_MODULE"
refused "a 512-pixel icon" "512 x 512 pixels" --icon "$KX_WORK/wide.ico" --sfx "$KX_MODULE"
refused "an icon file over a megabyte" "too large for an icon" --icon "$KX_WORK/huge.ico" --sfx "$KX_MODULE"
refused "a missing icon" "cannot open icon" --icon "$KX_WORK/missing.ico" --sfx "$KX_MODULE"
refused "a module that is no program" "not a Windows program" --icon "$KX_WORK/small.ico" --sfx "$KX_WORK/text.sfx"
refused "a module with an archive" "after its last section" --icon "$KX_WORK/small.ico" --sfx "$KX_WORK/large.exe"
if command -v osslsigncode >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$KX_WORK/key.pem" -out "$KX_WORK/cert.pem" -days 2 \
        -subj "/CN=Kestrix icon test" >/dev/null 2>&1 &&
        osslsigncode sign -certs "$KX_WORK/cert.pem" -key "$KX_WORK/key.pem" -in "$KX_MODULE" \
            -out "$KX_WORK/signed.sfx" >/dev/null 2>&1 || kx_die "cannot sign a copy of the module"
    refused "a signed module" "signed already" --icon "$KX_WORK/small.ico" --sfx "$KX_WORK/signed.sfx"
fi

kx_finish
