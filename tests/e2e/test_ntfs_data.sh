# Security data ("ACL") and alternate streams ("STM") after extracted files,
# from test code and from zampack --ntfs-data. zamx on Linux passes both
# over: exit 0, no other files. Under Wine the module applies the security
# descriptor (Wine maps its access list to the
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

# --- under Wine, from zampack --ntfs-data -------------------------------------------
# The tree and a description of its security data and streams, stored with
# a one-character name and a read-only file among them.
mkdir -p "$KX_WORK/tree"
cp "$KX_WORK/expected/"* "$KX_WORK/tree/"
chmod a-w "$KX_WORK/tree/ro.txt"
printf 'stream one\n' >"$KX_WORK/one.txt"
printf 'stream two\n' >"$KX_WORK/two.txt"
descriptor=010004801400000020000000000000002c000000010100000000000100000000010100000000000100000000
descriptor=${descriptor}02001c000100000000001400ff011f00010100000000000100000000
printf 'acl\ttree/data.txt\t%s\n' "$descriptor" >"$KX_WORK/acl.ntfs"
{
    printf 'stream\ttree/data.txt\t:info\tone.txt\n'
    printf 'stream\ttree/data.txt\t:second\ttwo.txt\n'
    printf 'stream\ttree/a\t:s\tone.txt\n'
    printf 'stream\ttree/ro.txt\t:x\ttwo.txt\n'
} >"$KX_WORK/streams.ntfs"

kx_zampack -m3 --ntfs-data "$KX_WORK/acl.ntfs" --sfx "$KX_MODULE" "$KX_WORK/acl.exe" "$KX_WORK/tree"
kx_run "$KX_WORK/acl.exe" -s "-d$(kx_winpath "$KX_WORK/acl")"
kx_expect_code 0 "security data applied"
expect_files "$KX_WORK/acl/tree"
# The descriptor gives Everyone every right; Wine shows that in the mode bits.
mode=$(stat -c %a "$KX_WORK/acl/tree/data.txt")
[ "$mode" = 777 ] || kx_fail "the security descriptor did not reach the file (mode $mode)"

kx_zampack -m3 --ntfs-data "$KX_WORK/streams.ntfs" --sfx "$KX_MODULE" "$KX_WORK/streams.exe" "$KX_WORK/tree"
kx_run "$KX_WORK/streams.exe" -s "-d$(kx_winpath "$KX_WORK/streams")"
kx_expect_code 9 "streams on a file system without them"
expect_files "$KX_WORK/streams/tree"

for installer in acl streams; do
    KX_RC=0
    "$KX_BIN_DIR/zamx" "-d$KX_WORK/zamx-$installer" "$KX_WORK/$installer.exe" >/dev/null 2>&1 || KX_RC=$?
    kx_expect_code 0 "zamx over the $installer installer"
    expect_files "$KX_WORK/zamx-$installer/tree"
done

# The same run with the dialog: its information window names every stream.
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"
title="Kestrix self-extracting archive"
dest="$KX_WORK/streams shown"
timeout "$KX_TIMEOUT" wine "$KX_WORK/streams.exe" -s2 "-d$(kx_winpath "$dest")" >/dev/null 2>&1 &
pid=$!
if kx_probe_after_summary "^Error$" "$title" "$KX_WORK/streams.probe" stream_warnings; then
    log=$(grep '^child 103 ' "$KX_WORK/streams.probe" | tr -d '\r')
    for stream in 'tree\data.txt:info' 'tree\data.txt:second' 'tree\a:s' 'tree\ro.txt:x'; do
        case "$log" in
        *"Cannot create $stream"*) ;;
        *) kx_fail "no 'Cannot create $stream' in the information window: $log" ;;
        esac
    done
fi
wait "$pid"
expect_files "$dest/tree"

kx_finish
