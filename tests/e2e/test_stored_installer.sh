# Installers made by zampack extract the whole tree silently and end with 0;
# a damaged copy ends with the CRC code 3 and leaves no damaged file behind.
. "$(dirname "$0")/lib.sh"
kx_setup

kx_make_tree "$KX_WORK/tree"

# Stored, compressed and solid installers all give back the same tree.
for options in "-m0" "-m3" "-m3 -s"; do
    kx_expect_installs "$options"
done

# Run again over the first run's files, one of them changed and read-only:
# an unattended run must not wait at a replace question; it keeps them.
dest="$KX_WORK/out m0"
printf 'changed\n' >"$dest/tree/readme.txt"
chmod a-w "$dest/tree/readme.txt"
kx_run "$KX_WORK/setup-m0.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 0 "silent run over existing files"
# Nobody was asked, so the existing (changed, read-only) file is kept as it was.
[ "$(cat "$dest/tree/readme.txt")" = "changed" ] || kx_fail "a silent run replaced an existing file without being told to"
chmod u+w "$dest/tree/readme.txt"

# Flip one byte inside the stored data of docs/manual.txt.
cp "$KX_WORK/setup-m0.exe" "$KX_WORK/damaged.exe"
offset=$(grep -obUa "line 100 of the manual" "$KX_WORK/damaged.exe" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || kx_die "manual.txt data not found in the stored installer"
printf 'X' | dd of="$KX_WORK/damaged.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
dest="$KX_WORK/out damaged"
kx_run "$KX_WORK/damaged.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 3 "damaged installer"
[ ! -e "$dest/tree/docs/manual.txt" ] || kx_fail "the damaged file was left in the destination"
for f in readme.txt empty.dat bin/payload.bin "docs/deep folder/note with blanks.txt"; do
    cmp -s "$KX_WORK/tree/$f" "$dest/tree/$f" || kx_fail "undamaged file $f not extracted intact"
done

kx_finish
