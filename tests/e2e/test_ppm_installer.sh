# PPM-coded installers under Wine: forced PPM, solid PPM and the -m5 choice
# between PPM and LZ extract the whole tree silently and end with 0; damaged
# PPM data ends with the CRC code 3, leaves no damaged file behind and the
# other files come out intact; a header that asks for 256 MiB of model
# memory is either decoded or ends with "not enough memory" (8), never a crash.
. "$(dirname "$0")/lib.sh"
kx_setup

kx_make_tree "$KX_WORK/tree"
# Text that PPM codes well, beside the tree's binary noise.
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat >"$KX_WORK/tree/docs/licenses.txt"

for options in "--ppm" "--ppm=4:2 -s" "-m5 -s" "--ppm=64:1"; do
    kx_expect_installs "$options"
done

# Damage inside the PPM data of docs/licenses.txt (non-solid): its packed
# bytes follow its head, which ends with its name.
cp "$KX_WORK/setup-ppm.exe" "$KX_WORK/damaged.exe"
offset=$(grep -obUa "licenses.txt" "$KX_WORK/damaged.exe" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || kx_die "the head of licenses.txt was not found in the installer"
printf 'XXXXXXXX' | dd of="$KX_WORK/damaged.exe" bs=1 seek=$((offset + 2000)) conv=notrunc 2>/dev/null
dest="$KX_WORK/out damaged"
kx_run "$KX_WORK/damaged.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 3 "installer with damaged PPM data"
[ ! -e "$dest/tree/docs/licenses.txt" ] || kx_fail "the damaged file was left in the destination"
for f in readme.txt empty.dat bin/payload.bin docs/manual.txt "docs/deep folder/note with blanks.txt"; do
    cmp -s "$KX_WORK/tree/$f" "$dest/tree/$f" || kx_fail "undamaged file $f not extracted intact"
done

# 256 MiB of model memory (memory byte 255; a solid stream takes all it is given).
kx_zampack --ppm=6:256 -s --sfx "$KX_MODULE" "$KX_WORK/setup-big.exe" "$KX_WORK/tree"
dest="$KX_WORK/out big"
kx_run "$KX_WORK/setup-big.exe" -s "-d$(kx_winpath "$dest")"
case $KX_RC in
0)
    kx_log "ok: 256 MiB of model memory was had and used"
    kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"
    ;;
8)
    kx_log "ok: 256 MiB of model memory could not be had: not enough memory"
    ;;
*) kx_fail "installer asking for 256 MiB ended with $KX_RC, expected 0 or 8" ;;
esac

kx_finish
