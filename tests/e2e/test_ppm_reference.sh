#!/bin/sh
# Our PPM context model against the published PPMd variant H (python3-ppmd's
# Ppmd7Encoder): the helper ppm_reference_coder drives our model with the
# reference's range coder (a 64-bit low with carry), so the two outputs must be identical
# byte for byte. What is compared: the model alone on raw bytes (no block
# header, no escape sequences of our stream), for several orders, memory
# sizes (given in bytes to both; ours maps M MiB to M * 2^20 bytes and lays
# the memory out the same way) and inputs, among them small memories that
# make the model restart many times. Needs no Wine.
. "$(dirname "$0")/lib.sh"

HELPER=$KX_BUILD_DIR/helpers/ppm_reference_coder
[ -x "$HELPER" ] || kx_die "no helper at $HELPER (build the unit tests)"
# Debian's interpreter: the module lives in its dist-packages.
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
"$PY" -c 'import ppmd' 2>/dev/null || kx_die "python3-ppmd is missing (make deps)"
rm -rf "$KX_WORK"
mkdir -p "$KX_WORK"
cd "$KX_WORK" || kx_die "cannot enter $KX_WORK"

# Inputs: text, x86 code, random bytes, runs, and a mixture of them.
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat >text.txt
head -c 400000 "$HELPER" >code.bin
head -c 100000 /dev/urandom >random.bin
"$PY" -c 'import sys; sys.stdout.buffer.write(b"".join(bytes([i % 7]) * (1 + i % 300) for i in range(2000)))' >runs.bin
cat text.txt code.bin random.bin runs.bin text.txt >mixed.bin

# order memory input
for cfg in "2 1048576 text.txt" "6 1048576 text.txt" "8 16777216 mixed.bin" "16 4194304 code.bin" \
    "64 1048576 mixed.bin" "4 2048 text.txt" "6 65536 mixed.bin" "3 1048576 random.bin" \
    "12 300000 runs.bin" "25 1048576 mixed.bin"; do
    # shellcheck disable=SC2086
    set -- $cfg
    if ! "$HELPER" "$1" "$2" "$3" ours.out; then
        kx_fail "our model failed on order $1, $2 bytes, $3"
        continue
    fi
    "$PY" "$KX_SOURCE_DIR/tests/e2e/ppm_reference.py" "$1" "$2" "$3" reference.out ||
        kx_die "the reference encoder failed"
    if cmp -s ours.out reference.out; then
        kx_log "ok: order $1, $2 bytes, $3: $(wc -c <ours.out) bytes identical"
    else
        kx_fail "order $1, $2 bytes, $3: outputs differ ($(cmp ours.out reference.out 2>&1 | head -1))"
    fi
done
kx_finish
