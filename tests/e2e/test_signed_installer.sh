# Authenticode-signed installers: one signed by osslsigncode after zampack
# made it, and one made and signed in one go by `zampack --sign`, verify and
# extract under Wine with exit code 0 (the module finds its archive in front
# of the signature). A signing that cannot work (key of another
# certificate, no signing tool, a module that is no program, a missing
# certificate) ends with 2 and leaves nothing under the installer's name.
. "$(dirname "$0")/lib.sh"
command -v osslsigncode >/dev/null 2>&1 || kx_skip "osslsigncode is not installed (make deps)"
command -v openssl >/dev/null 2>&1 || kx_skip "openssl is not installed (make deps)"
kx_setup
zampack=$KX_BIN_DIR/zampack
[ -x "$zampack" ] || kx_skip "zampack is not built"

# A throw-away certificate and key, and a second pair that does not match.
for n in 1 2; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$KX_WORK/key$n.pem" -out "$KX_WORK/cert$n.pem" \
        -days 2 -subj "/CN=Kestrix test signer $n" >"$KX_WORK/openssl.log" 2>&1 ||
        kx_die "openssl could not make a certificate: $(cat "$KX_WORK/openssl.log")"
done
kx_make_tree "$KX_WORK/src"
printf 'Title=Signed\r\n' >"$KX_WORK/comment.txt"

# kx_check_signed FILE WHAT: verifies the signature, extracts under Wine and
# with zamx, and compares the trees.
kx_check_signed() {
    if osslsigncode verify -CAfile "$KX_WORK/cert1.pem" -in "$1" >"$KX_WORK/verify.log" 2>&1; then
        kx_log "ok: $2 verifies"
    else
        kx_fail "$2 does not verify: $(tail -3 "$KX_WORK/verify.log")"
    fi
    dest="$KX_WORK/dest-$2"
    kx_run "$1" -s "-d$(kx_winpath "$dest")"
    kx_expect_code 0 "$2 under Wine"
    kx_expect_same_tree "$KX_WORK/src" "$dest/src"
    "$KX_BIN_DIR/zamx" -t "$1" </dev/null >"$KX_WORK/zamx.log" 2>&1 || kx_fail "zamx -t $2: $(cat "$KX_WORK/zamx.log")"
}

# Signed afterwards by hand.
kx_zampack --comment "$KX_WORK/comment.txt" --sfx "$KX_MODULE" "$KX_WORK/setup.exe" "$KX_WORK/src"
osslsigncode sign -certs "$KX_WORK/cert1.pem" -key "$KX_WORK/key1.pem" -in "$KX_WORK/setup.exe" \
    -out "$KX_WORK/signed.exe" >"$KX_WORK/sign.log" 2>&1 || kx_die "osslsigncode sign: $(cat "$KX_WORK/sign.log")"
kx_check_signed "$KX_WORK/signed.exe" by-hand

# Made and signed by zampack, as a program file.
umask 022
kx_zampack --comment "$KX_WORK/comment.txt" --sign "$KX_WORK/cert1.pem" "$KX_WORK/key1.pem" \
    --sfx "$KX_MODULE" "$KX_WORK/zsigned.exe" "$KX_WORK/src"
kx_check_signed "$KX_WORK/zsigned.exe" zampack-sign
[ "$(stat -c %a "$KX_WORK/zsigned.exe")" = 755 ] || kx_fail "signed installer mode $(stat -c %a "$KX_WORK/zsigned.exe"), expected 755"
# A signed first volume with its further volumes: only the installer is
# signed, the others carry the names it looks for, and it extracts them all.
mkdir -p "$KX_WORK/vol"
head -c 400000 /dev/urandom >"$KX_WORK/src/noise.bin"
kx_zampack -m0 -v 300k --sign "$KX_WORK/cert1.pem" "$KX_WORK/key1.pem" --sfx "$KX_MODULE" \
    "$KX_WORK/vol/setup.exe" "$KX_WORK/src"
[ -f "$KX_WORK/vol/setup.z00" ] || kx_fail "no second volume beside the signed installer"
[ -z "$(find "$KX_WORK/vol" -name '.zampack-sign-*')" ] || kx_fail "the signing folder was left behind"
kx_check_signed "$KX_WORK/vol/setup.exe" signed-volumes
rm -f "$KX_WORK/src/noise.bin"
# Signing again replaces the signed installer (it is an archive).
kx_zampack --sign "$KX_WORK/cert1.pem" "$KX_WORK/key1.pem" --sfx "$KX_MODULE" "$KX_WORK/zsigned.exe" "$KX_WORK/src"

# kx_refused WHAT EXPECTED_TEXT ZAMPACK_ARGS...: exit code 2, the text in the
# message, no bad.exe and no private folder left.
kx_refused() {
    what=$1
    text=$2
    shift 2
    rc=0
    "$@" >"$KX_WORK/refused.log" 2>&1 || rc=$?
    [ "$rc" -eq 2 ] || kx_fail "$what: exit code $rc, expected 2"
    grep -q -- "$text" "$KX_WORK/refused.log" || kx_fail "$what: no '$text' in: $(cat "$KX_WORK/refused.log")"
    [ -e "$KX_WORK/bad.exe" ] && kx_fail "$what: bad.exe was written"
    left=$(find "$KX_WORK" -maxdepth 1 -name '.zampack-sign-*' -o -maxdepth 1 -name 'bad.exe.*')
    [ -z "$left" ] && kx_log "ok: $what refused" || kx_fail "$what left $left"
}
printf 'not a program\n' >"$KX_WORK/text.sfx"
kx_refused "key of another certificate" "does not belong to the certificate" \
    "$zampack" -q --sign "$KX_WORK/cert1.pem" "$KX_WORK/key2.pem" --sfx "$KX_MODULE" "$KX_WORK/bad.exe" "$KX_WORK/src"
kx_refused "no signing tool" "needs osslsigncode" \
    env PATH=/nonexistent "$zampack" -q --sign "$KX_WORK/cert1.pem" "$KX_WORK/key1.pem" --sfx "$KX_MODULE" \
    "$KX_WORK/bad.exe" "$KX_WORK/src"
kx_refused "module that is no program" "not a Windows program" \
    "$zampack" -q --sign "$KX_WORK/cert1.pem" "$KX_WORK/key1.pem" --sfx "$KX_WORK/text.sfx" "$KX_WORK/bad.exe" "$KX_WORK/src"
kx_refused "missing certificate" "cannot read certificate" \
    "$zampack" -q --sign "$KX_WORK/missing.pem" "$KX_WORK/key1.pem" --sfx "$KX_MODULE" "$KX_WORK/bad.exe" "$KX_WORK/src"
kx_refused "certificate for a key" "signing failed" \
    "$zampack" -q --sign "$KX_WORK/cert1.pem" "$KX_WORK/cert1.pem" --sfx "$KX_MODULE" "$KX_WORK/bad.exe" "$KX_WORK/src"

kx_finish
