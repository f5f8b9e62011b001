# The module without an archive attached: it must end on its own with the
# documented warning code (nothing extracted), even in silent mode where no
# one can click, and leave no file in the destination.
. "$(dirname "$0")/lib.sh"
kx_setup

cp "$KX_MODULE" "$KX_WORK/bare.exe"
for switch in -s -s1 /S; do
    dest="$KX_WORK/dest $switch"
    mkdir -p "$dest"
    kx_run "$KX_WORK/bare.exe" "$switch" "-d$(kx_winpath "$dest")"
    kx_expect_code 1 "bare module with $switch"
    kx_expect_no_files "$dest"
done

# Without -d the destination is the current folder: still nothing written
# there (the access probe is gone again).
mkdir -p "$KX_WORK/cwd"
cp "$KX_MODULE" "$KX_WORK/cwd/bare.exe"
(cd "$KX_WORK/cwd" && kx_run ./bare.exe -s && echo "$KX_RC" >"$KX_WORK/cwd.rc")
KX_RC=$(cat "$KX_WORK/cwd.rc")
kx_expect_code 1 "bare module in its own folder"
left=$(kx_list_files "$KX_WORK/cwd" | grep -v '^bare.exe$')
[ -z "$left" ] || kx_fail "left in the current folder: $left"

kx_finish
