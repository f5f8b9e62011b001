#!/bin/sh
# zampack -> zamx round trip on Linux: a generated tree with nesting, empty
# file and folder, UTF-8 names, sub-second times and a read-only file comes
# back with the same contents, times and write permission, for stored,
# compressed and solid archives. Needs no Wine.
. "$(dirname "$0")/lib.sh"

export TZ=UTC
ZAMX=$KX_BIN_DIR/zamx
[ -x "$ZAMX" ] || kx_skip "zamx is not built ($ZAMX)"
rm -rf "$KX_WORK"
mkdir -p "$KX_WORK"
SRC=$KX_WORK/src/tree

make_tree() {
    mkdir -p "$SRC/a/b/c" "$SRC/empty dir" "$SRC/Grüße" "$SRC/日本"
    printf 'deep file\n' >"$SRC/a/b/c/deep.txt"
    : >"$SRC/empty.txt"
    printf 'umlauts\n' >"$SRC/Grüße/naïve café.txt"
    printf 'cjk\n' >"$SRC/日本/語.txt"
    printf 'emoji\n' >"$SRC/smile 😀.txt"
    i=0
    while [ $i -lt 3000 ]; do
        echo "row $i: the quick brown fox jumps over the lazy dog $((i % 13))"
        i=$((i + 1))
    done >"$SRC/a/text.txt"
    head -c 100000 /dev/urandom >"$SRC/a/b/noise.bin"
    printf 'do not change\n' >"$SRC/ro.txt"
    chmod 444 "$SRC/ro.txt"
    # Times: odd seconds and 100-ns fractions, folders last (deepest first)
    # so that writing a child does not move its folder's time again.
    touch -d '2021-06-15 12:30:45.1234567' "$SRC/a/b/c/deep.txt"
    touch -d '2019-01-02 03:04:06' "$SRC/empty.txt"
    touch -d '2010-10-10 10:10:11.5' "$SRC/Grüße/naïve café.txt"
    touch -d '2001-09-09 01:46:40.0000001' "$SRC/日本/語.txt"
    touch -d '2024-02-29 23:59:59.9999999' "$SRC/smile 😀.txt"
    touch -d '2015-05-05 05:05:05.05' "$SRC/a/text.txt" "$SRC/a/b/noise.bin"
    touch -d '2000-01-01 00:00:00' "$SRC/ro.txt"
    touch -d '2012-12-12 12:12:12' "$SRC/a/b/c" "$SRC/Grüße" "$SRC/日本"
    touch -d '2013-03-03 03:03:03.3' "$SRC/a/b" "$SRC/empty dir"
    touch -d '2014-04-04 04:04:04' "$SRC/a" "$SRC"
}

# Every entry below a folder: type, name, modification time (ns), and for
# files whether the owner may write. Folder times are set through the narrow
# (ANSI) name, which cannot hold the CJK folder's name, so its time is not
# compared.
describe() {
    (cd "$1" && find . -mindepth 1 -printf '%y|%P|%T@|%M\n' |
        awk -F'|' '{ w = ($1 == "d") ? "-" : substr($4, 3, 1); t = ($2 == "tree/日本") ? "-" : $3
                     print $1 "|" $2 "|" t "|" w }' |
        LC_ALL=C sort)
}

make_tree
EXPECTED=$(describe "$KX_WORK/src")

# A stand-in for the module: the archive has to be found right after it.
head -c 60000 /dev/zero | tr '\000' 'M' >"$KX_WORK/module.bin"

for tag in stored packed solid solid-nofilter sfx; do
    case $tag in
    stored) opts="-m0" ;;
    packed) opts="-m3" ;;
    solid) opts="-m5 -s" ;;
    solid-nofilter) opts="-m1 -s --filter=none" ;;
    sfx) opts="-m2 --sfx $KX_WORK/module.bin" ;;
    esac
    archive=$KX_WORK/$tag.zam
    dest=$KX_WORK/out-$tag
    # shellcheck disable=SC2086
    kx_zampack $opts "$archive" "$SRC"
    rc=0
    "$ZAMX" "-d$dest" "$archive" >"$KX_WORK/zamx-$tag.log" 2>&1 || rc=$?
    if [ $rc -ne 0 ]; then
        kx_fail "zamx ended with $rc for zampack $opts (see $KX_WORK/zamx-$tag.log)"
        continue
    fi
    diff -r "$KX_WORK/src" "$dest" >"$KX_WORK/diff-$tag.txt" 2>&1 ||
        kx_fail "zampack $opts: contents differ: $(head -3 "$KX_WORK/diff-$tag.txt")"
    got=$(describe "$dest")
    if [ "$got" = "$EXPECTED" ]; then
        kx_log "ok: zampack $opts round trip"
    else
        kx_fail "zampack $opts: entries, times or permissions differ"
        echo "$EXPECTED" >"$KX_WORK/expected-$tag.txt"
        echo "$got" >"$KX_WORK/got-$tag.txt"
        diff "$KX_WORK/expected-$tag.txt" "$KX_WORK/got-$tag.txt" | head -20
    fi
done

# Bad arguments and inputs that cannot be read end with code 2, a usage or
# reason on stderr, and no archive (not even its temporary file). So does a
# run with nothing to add.
BAD=$KX_WORK/bad.zam
for args in "" "-m9 $BAD $SRC" "$BAD" "$BAD $KX_WORK/missing" "--sfx $KX_WORK/missing $BAD $SRC" \
    "--comment $KX_WORK/missing $BAD $SRC" "$BAD /dev/null"; do
    rc=0
    # shellcheck disable=SC2086
    "$KX_BIN_DIR/zampack" $args >/dev/null 2>"$KX_WORK/stderr.txt" || rc=$?
    [ $rc -eq 2 ] || kx_fail "zampack $args ended with $rc, expected 2"
    [ -s "$KX_WORK/stderr.txt" ] || kx_fail "zampack $args said nothing on stderr"
    if [ -e "$BAD" ] || ls "$BAD".* >/dev/null 2>&1; then
        kx_fail "zampack $args left an archive behind"
        rm -f "$BAD" "$BAD".*
    fi
done

kx_finish
