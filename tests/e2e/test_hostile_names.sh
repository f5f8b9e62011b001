# Archived names that try to leave the destination (drive letters, network
# and "\\?\" prefixes, ".." steps, absolute paths, also as wide names) land
# inside it or are refused, under the Win32 path rules of the module under
# Wine and natively in zamx; device names end the run cleanly. Every such
# name holds "kx_evil", so an escape is a kx_evil file outside the
# destination made during the run (status change time: the extraction sets
# the archived modification time).
. "$(dirname "$0")/lib.sh"
kx_setup

make="$KX_BUILD_DIR/helpers/make_test_archive"
[ -x "$make" ] || kx_die "no $make (build the make_test_archive target)"
"$make" hostile "$KX_WORK/hostile.zam" || kx_die "cannot make the hostile archive"
cat "$KX_MODULE" "$KX_WORK/hostile.zam" >"$KX_WORK/hostile.exe"

# kx_expect_no_escape STAMP DEST...: no kx_evil file changed after STAMP outside
# the given destinations, searched where a Win32 or POSIX path could reach:
# the Wine prefix's drive C, /tmp, this build folder, and the top of every
# folder from the work folder up to the root (Wine's drive Z: is /).
kx_expect_no_escape() {
    stamp=$1
    shift
    found=$(
        {
            find "$WINEPREFIX/drive_c" /tmp "$KX_BUILD_DIR" -name 'kx_evil*' -cnewer "$stamp" 2>/dev/null
            d=$KX_WORK
            while :; do
                find "$d" -maxdepth 1 -name 'kx_evil*' -cnewer "$stamp" 2>/dev/null
                [ "$d" = / ] && break
                d=$(dirname "$d")
            done
        } | LC_ALL=C sort -u
    )
    for dest in "$@"; do
        found=$(printf '%s\n' "$found" | grep -v -F "$dest/")
    done
    found=$(printf '%s\n' "$found" | grep -v '^$')
    [ -z "$found" ] || kx_fail "files written outside the destination: $(printf '%s' "$found" | tr '\n' ' ')"
}

# kx_expect_files DEST FILE...: each file exists below DEST.
kx_expect_files() {
    dest=$1
    shift
    for f in "$@"; do
        [ -f "$dest/$f" ] || kx_fail "$f missing in $dest"
    done
}

# Escapes under the module: every name lands inside the destination. The run
# goes on past the names that cannot be made and ends with the create code.
touch "$KX_WORK/.start-module"
dest="$KX_WORK/dest module"
kx_run "$KX_WORK/hostile.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 9 "installer with hostile names"
kx_expect_files "$dest" ok.txt last.txt kx_evil1.txt kx_evil2.txt kx_evil7.txt kx_evil9.txt kx_evil10.txt
kx_expect_no_escape "$KX_WORK/.start-module" "$dest"

# The same archive through zamx with the POSIX layer.
if [ -x "$KX_BIN_DIR/zamx" ]; then
    touch "$KX_WORK/.start-zamx"
    dest2="$KX_WORK/dest zamx"
    "$KX_BIN_DIR/zamx" -o+ "-d$dest2" "$KX_WORK/hostile.zam" </dev/null >"$KX_WORK/zamx.out" 2>&1
    KX_RC=$?
    kx_expect_code 9 "zamx with hostile names"
    kx_expect_files "$dest2" ok.txt last.txt kx_evil1.txt kx_evil2.txt kx_evil7.txt kx_evil9.txt kx_evil10.txt
    kx_expect_no_escape "$KX_WORK/.start-zamx" "$dest2"
else
    kx_log "zamx is not built ($KX_BIN_DIR/zamx): native run left out"
fi

# Device names. One in the destination counts as an existing file for the
# file layer, so a silent run keeps it (0) and goes on; one in a folder that
# the run makes is opened and refused with the write error (5). Either way
# nothing hangs and no plain file of that name is written.
n=0
for device in NUL.txt CON PRN AUX COM1 LPT1.log 'CONIN$' 'CONOUT$' 'sub\aux.txt' 'sub\NUL '; do
    n=$((n + 1))
    "$make" device "$KX_WORK/device$n.zam" "$device" || kx_die "cannot make an archive with $device"
    cat "$KX_MODULE" "$KX_WORK/device$n.zam" >"$KX_WORK/device$n.exe"
    dest="$KX_WORK/dest device$n"
    kx_run "$KX_WORK/device$n.exe" -s "-d$(kx_winpath "$dest")"
    case "$device:$KX_RC" in
    sub*:5) ;;
    sub*:*) kx_fail "$device: ended with $KX_RC, expected 5" ;;
    *:0) kx_expect_files "$dest" last.txt ;;
    *:5) ;;
    *) kx_fail "$device: ended with $KX_RC, expected 0 or 5" ;;
    esac
    kx_expect_files "$dest" ok.txt
    written=$(find "$dest" -type f ! -name ok.txt ! -name last.txt)
    [ -z "$written" ] || kx_fail "$device: a plain file was written: $written"
done

kx_finish
