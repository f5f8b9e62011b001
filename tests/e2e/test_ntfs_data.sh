# Security data ("ACL") and alternate streams ("STM") after extracted files.
# zamx on Linux passes both over: exit 0, no other files. Under Wine the
# module applies the security descriptor (Wine maps its access list to the
# Unix mode). Wine's folders keep no named streams (the volume does not
# report them); there the module must not write a file named "name:stream"
# but report "Cannot create name:stream" for each stream and end with 9.
. "$(dirname "$0")/lib.sh"
make="$KX_BUILD_DIR/helpers/make_test_archive"
[ -x "$make" ] || kx_die "no $make (build the make_test_archive target)"
[ -x "$KX_BIN_DIR/zamx" ] || kx_skip "zamx is not built ($KX_BIN_DIR/zamx)"
kx_setup

# The files of every variant, without sub-blocks.
mkdir -p "$KX_WORK/expected"
printf 'data\n' >"$KX_WORK/expected/data.txt"
printf 'one letter\n' >"$KX_WORK/expected/a"
printf 'read only\n' >"$KX_WORK/expected/ro.txt"
printf 'last\n' >"$KX_WORK/expected/last.txt"

# expect_files FOLDER: exactly the expected files, and nothing with a ':'.
expect_files() {
    kx_expect_same_tree "$KX_WORK/expected" "$1"
    odd=$(find "$1" -name '*:*')
    [ -z "$odd" ] && return
    kx_fail "files named like streams: $(printf '%s' "$odd" | tr '\n' ' ')"
}

# --- zamx on Linux --------------------------------------------------------------
"$make" ntfs "$KX_WORK/ntfs.zam" || kx_die "make_test_archive ntfs failed"
KX_RC=0
"$KX_BIN_DIR/zamx" "-d$KX_WORK/zamx" "$KX_WORK/ntfs.zam" >"$KX_WORK/zamx.out" 2>&1 || KX_RC=$?
kx_expect_code 0 "zamx over security data and streams"
expect_files "$KX_WORK/zamx"
if grep -qi "stream\|acl\|error" "$KX_WORK/zamx.out"; then
    kx_fail "zamx said more than it extracted: $(cat "$KX_WORK/zamx.out")"
fi

# --- security data under Wine ---------------------------------------------------
"$make" acl "$KX_WORK/acl.exe" "$KX_MODULE" || kx_die "make_test_archive acl failed"
kx_run "$KX_WORK/acl.exe" -s "-d$(kx_winpath "$KX_WORK/acl")"
kx_expect_code 0 "security data applied"
expect_files "$KX_WORK/acl"
# The descriptor gives Everyone every right; Wine shows that in the mode bits.
mode=$(stat -c %a "$KX_WORK/acl/data.txt")
[ "$mode" = 777 ] || kx_fail "the security descriptor did not reach the file (mode $mode)"

# --- streams under Wine ------------------------------------------------------------
"$make" streams "$KX_WORK/streams.exe" "$KX_MODULE" || kx_die "make_test_archive streams failed"
kx_run "$KX_WORK/streams.exe" -s "-d$(kx_winpath "$KX_WORK/streams")"
kx_expect_code 9 "streams on a file system without them"
expect_files "$KX_WORK/streams"

# The same run with the dialog: its information window names every stream.
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"
title="Kestrix self-extracting archive"
dest="$KX_WORK/streams shown"
timeout "$KX_TIMEOUT" wine "$KX_WORK/streams.exe" -s2 "-d$(kx_winpath "$dest")" >/dev/null 2>&1 &
pid=$!
if kx_probe_after_summary "^Error$" "$title" "$KX_WORK/streams.probe" stream_warnings; then
    log=$(grep '^child 103 ' "$KX_WORK/streams.probe" | tr -d '\r')
    for stream in 'data.txt:info' 'data.txt:second' '.\a:s' 'ro.txt:x'; do
        case "$log" in
        *"Cannot create $stream"*) ;;
        *) kx_fail "no 'Cannot create $stream' in the information window: $log" ;;
        esac
    done
fi
wait "$pid"
expect_files "$dest"

kx_finish
