#!/bin/sh
# zamx on PPM archives made by zampack: a model memory that cannot be had
# ends with "Not enough memory" and code 8; damaged PPM data ends with the
# CRC code 3, the damaged file is not kept and later files, in a plain and
# in a solid archive whose next file starts its own model, come out intact.
# Needs no Wine.
. "$(dirname "$0")/lib.sh"

export TZ=UTC
ZAMX=$KX_BIN_DIR/zamx
[ -x "$ZAMX" ] || kx_skip "zamx is not built ($ZAMX)"
rm -rf "$KX_WORK"
mkdir -p "$KX_WORK/src/tree"
cd "$KX_WORK" || kx_die "cannot enter $KX_WORK"
# Names sort: a.bin is packed first (noise: stored), then m.txt, z.txt.
head -c 30000 /dev/urandom >src/tree/a.bin
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat >src/tree/m.txt
i=0
while [ $i -lt 2000 ]; do echo "row $i of the last file"; i=$((i + 1)); done >src/tree/z.txt

# The memory the model asks for cannot be had: the allocation is limited
# below 256 MiB (through the sanitizer's allocator when zamx has one, else
# through the address space).
kx_zampack --ppm=6:256 -s big.zam src/tree
rc=0
if nm "$ZAMX" 2>/dev/null | grep -q __asan_init; then
    ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=200:detect_leaks=0 \
        "$ZAMX" -dout-big big.zam >zamx-big.log 2>&1 || rc=$?
else
    (ulimit -v 200000 && exec "$ZAMX" -dout-big big.zam) >zamx-big.log 2>&1 || rc=$?
fi
[ $rc -eq 8 ] && kx_log "ok: 256 MiB that cannot be had ends with 8" || kx_fail "256 MiB that cannot be had: zamx ended with $rc, expected 8"
grep -q "Not enough memory" zamx-big.log || kx_fail "no \"Not enough memory\" message: $(head -3 zamx-big.log)"

# Damage in the middle of m.txt's PPM data. The file before it comes out
# intact; in a plain archive so does the one after it, while in a solid one
# z.txt continues m.txt's model and is lost with it (not kept either).
for opts in "--ppm" "--ppm -s"; do
    tag=$(echo "$opts" | tr -d ' -')
    # shellcheck disable=SC2086
    kx_zampack $opts "$tag.zam" src/tree
    offset=$(grep -obUa "m.txt" "$tag.zam" | head -n 1 | cut -d: -f1)
    [ -n "$offset" ] || kx_die "the head of m.txt was not found"
    printf 'XXXXXXXX' | dd of="$tag.zam" bs=1 seek=$((offset + 3000)) conv=notrunc 2>/dev/null
    rc=0
    "$ZAMX" "-dout-$tag" "$tag.zam" >"zamx-$tag.log" 2>&1 || rc=$?
    [ $rc -eq 3 ] && kx_log "ok: zampack $opts, damaged: zamx ended with 3" || kx_fail "zampack $opts, damaged: zamx ended with $rc, expected 3"
    [ ! -e "out-$tag/tree/m.txt" ] || kx_fail "zampack $opts: the damaged file was kept"
    cmp -s src/tree/a.bin "out-$tag/tree/a.bin" || kx_fail "zampack $opts: a.bin not extracted intact"
    if [ "$tag" = "ppm" ]; then
        cmp -s src/tree/z.txt "out-$tag/tree/z.txt" || kx_fail "zampack $opts: z.txt not extracted intact"
    elif [ -e "out-$tag/tree/z.txt" ] && ! cmp -s src/tree/z.txt "out-$tag/tree/z.txt"; then
        kx_fail "zampack $opts: a damaged z.txt was kept"
    fi
done
kx_finish
