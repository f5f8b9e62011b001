# Encrypted installers under Wine: file data and block heads, the password
# from -p, typed into the password dialog, wrong, or refused.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"

kx_make_tree "$KX_WORK/tree"
printf 'An encrypted installer.\n' >"$KX_WORK/comment.txt"
kx_zampack -m3 -p "open sesame" --comment "$KX_WORK/comment.txt" --sfx "$KX_MODULE" \
    "$KX_WORK/data.exe" "$KX_WORK/tree"
kx_zampack -m3 -s -p "open sesame" --encrypt-headers --comment "$KX_WORK/comment.txt" --sfx "$KX_MODULE" \
    "$KX_WORK/heads.exe" "$KX_WORK/tree"

for kind in data heads; do
    dest="$KX_WORK/$kind-right"
    kx_run "$KX_WORK/$kind.exe" -s "-popen sesame" "-d$(kx_winpath "$dest")"
    kx_expect_code 0 "$kind: -s with the right password"
    kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

    dest="$KX_WORK/$kind-wrong"
    kx_run "$KX_WORK/$kind.exe" -s -pclosed "-d$(kx_winpath "$dest")"
    kx_expect_code 3 "$kind: -s with a wrong password"
    # An empty file holds nothing to decrypt and passes its check; every
    # other file fails and is removed.
    left=$(find "$dest" -type f -size +0 2>/dev/null)
    [ -z "$left" ] || kx_fail "$kind: files left after a wrong password: $left"
done

# No -p: the password dialog asks once, and the answer serves every file.
dest="$KX_WORK/typed"
kx_run_bg "$KX_WORK/data.exe" -s2 "-d$(kx_winpath "$dest")" &
pid=$!
if box=$(kx_wait_window "^Enter password$"); then
    sleep 1
    kx_screenshot password_dialog
    xdotool windowfocus --sync "$box" >/dev/null 2>&1
    xdotool type --delay 20 "open sesame"
    kx_press "$box" Return
else
    kx_fail "the password dialog did not appear"
fi
kx_wait_bg "$pid"
kx_expect_code 0 "password typed into the dialog"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# Cancel at the password dialog: the run stops and leaves no file.
dest="$KX_WORK/refused"
kx_run_bg "$KX_WORK/heads.exe" -s "-d$(kx_winpath "$dest")" &
pid=$!
if box=$(kx_wait_window "^Enter password$"); then
    sleep 1
    kx_press "$box" Escape
else
    kx_fail "the password dialog did not appear for encrypted heads"
fi
kx_wait_bg "$pid"
kx_expect_code 255 "password dialog cancelled"
kx_expect_no_files "$dest"

# The password is not left in the raised-rights command line or anywhere
# on disk by the module.
if grep -rq "open sesame" "$KX_WORK/typed" 2>/dev/null; then
    kx_fail "the password was written into the destination"
fi

kx_finish
