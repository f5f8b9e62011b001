#!/bin/sh
# The decoder as the module builds it (i686, size-optimised, 32-bit bit
# buffer) on hostile input, under Wine: the fuzz targets of the decoder, the
# PPM coder, the filter machine and the whole test extraction, built for
# Windows without libFuzzer (build/win/fuzz), replay their seeds in
# fuzz/corpus and fixed-seed mutations of each (bits flipped, cut short,
# runs overwritten, bytes inserted or dropped). A crash or a hang fails the
# test and names the input.
. "$(dirname "$0")/lib.sh"

command -v wine >/dev/null 2>&1 || kx_skip "wine is not installed"
command -v Xvfb >/dev/null 2>&1 || kx_skip "Xvfb is not installed"
replays=$KX_WIN_BUILD_DIR/fuzz
rm -rf "$KX_WORK"
mkdir -p "$KX_WORK"
cd "$KX_WORK" || kx_die "cannot enter $KX_WORK"
kx_start_display
kx_start_wine

# target and mutations per seed (the archive runs decode whole archives)
for entry in fuzz_decoder:4000 fuzz_ppm:4000 fuzz_filter_vm:3000 fuzz_archive:1000; do
    name=${entry%%:*}
    exe=$replays/${name}_i686.exe
    if [ ! -f "$exe" ]; then
        kx_fail "no $exe (run make win)"
        continue
    fi
    kx_run "$exe" --mutations "${entry#*:}" --seconds 20 "$(kx_winpath "$KX_SOURCE_DIR/fuzz/corpus/$name")"
    result=$(tr -d '\r' <"$KX_WORK/wine.out" | grep -E 'inputs from|crash|hang|no inputs' | tail -n 1)
    if [ "$KX_RC" -eq 0 ]; then
        kx_log "ok: $name: $result"
    else
        kx_fail "$name ended with $KX_RC: $result"
    fi
done
kx_finish
