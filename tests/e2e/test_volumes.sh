# Installers split into three volumes by zampack -v: the module follows a
# large file over both changes of volume (extension names and numbered
# parts); a missing third volume is asked for with "Next volume is required"
# and found where the user types it or browses to it; a cancelled question,
# and an unattended run, end with the CRC code and leave no part of the file
# that needed it.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"

title="Kestrix self-extracting archive"
prompt="^Next volume is required$"

# The first volume holds the module and 30000 bytes of data, so that
# a_big.bin (stored) runs from the first volume through the second into the
# third, which holds the rest of it and the other files.
module_size=$(wc -c <"$KX_MODULE")
volume_size=$((module_size + 30000))
mkdir -p "$KX_WORK/tree"
head -c $((volume_size + 60000)) /dev/urandom >"$KX_WORK/tree/a_big.bin"
kx_make_tree "$KX_WORK/tree"

# make_set FOLDER [zampack options]: the installer FOLDER/setup.exe, split.
make_set() {
    folder=$1
    shift
    mkdir -p "$folder"
    kx_zampack -m0 -v "$volume_size" "$@" --sfx "$KX_MODULE" "$folder/setup.exe" "$KX_WORK/tree"
}

# run_set FOLDER FIRST "NAMES" WHAT: the volumes zampack wrote, and an
# unattended run of the first one.
run_set() {
    [ "$(ls "$1" | tr '\n' ' ')" = "$3" ] || kx_fail "$4: volumes $(ls "$1" | tr '\n' ' ')"
    kx_run "$1/$2" -s "-d$(kx_winpath "$1-installed")"
    kx_expect_code 0 "$4"
    kx_expect_same_tree "$KX_WORK/tree" "$1-installed/tree"
}

make_set "$KX_WORK/ext"
run_set "$KX_WORK/ext" setup.exe "setup.exe setup.z00 setup.z01 " "three-volume installer"
make_set "$KX_WORK/num" --numbered
run_set "$KX_WORK/num" setup.part1.exe "setup.part1.exe setup.part2.zam setup.part3.zam " \
    "three-volume installer of numbered parts"

# From here on the third volume is elsewhere.
mkdir -p "$KX_WORK/elsewhere"
mv "$KX_WORK/ext/setup.z01" "$KX_WORK/elsewhere/setup.z01"
moved=$(kx_winpath "$KX_WORK/elsewhere/setup.z01")

# answer_question DEST ANSWER: runs the installer with -s2 into DEST and
# answers the question for the third volume with the function ANSWER, which
# gets the question's window; KX_RC is the run's exit code.
answer_question() {
    kx_run_bg "$KX_WORK/ext/setup.exe" -s2 "-d$(kx_winpath "$1")" &
    pid=$!
    if box=$(kx_wait_window "$prompt"); then
        sleep 1
        "$2" "$box"
    else
        kx_fail "no question for the missing volume"
    fi
    kx_wait_bg "$pid"
}

# The user types where the volume is (the screenshot shows the name looked
# for), and the run completes.
type_the_path() {
    kx_screenshot next_volume_prompt
    kx_type_into "$1" "$moved"
}
answer_question "$KX_WORK/supplied" type_the_path
kx_expect_code 0 "missing third volume supplied through the question"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/supplied/tree"

# The same volume chosen with Browse: the file picker "Next volume" offers
# the name looked for as its filter; the chosen file fills the field.
browse_to_it() {
    kx_press "$1" alt+b
    if picker=$(kx_wait_window "^Next volume$"); then
        sleep 1
        kx_screenshot next_volume_picker
        kx_type_into "$picker" "$moved"
        sleep 1
        kx_press "$1" Return
    else
        kx_fail "Browse showed no file picker"
    fi
}
answer_question "$KX_WORK/browsed" browse_to_it
kx_expect_code 0 "missing third volume chosen with Browse"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/browsed/tree"

# Cancel: the volume is absent, a_big.bin cannot be completed and is
# removed; the dialog stays in close mode behind the summary box.
cancel_it() {
    kx_press "$1" Escape
    if summary=$(kx_wait_window "^Error$"); then
        sleep 1
        kx_screenshot volume_absent_summary
        kx_press "$summary" Return
        sleep 1
        kx_press "$(kx_wait_window "$title")" Return
    else
        kx_fail "no summary box after the cancelled question"
    fi
}
answer_question "$KX_WORK/cancelled" cancel_it
kx_expect_code 3 "question for the missing volume cancelled"
[ ! -e "$KX_WORK/cancelled/tree/a_big.bin" ] || kx_fail "the incomplete file was left after Cancel"

# Unattended: nobody is asked; the same outcome without a window.
dest="$KX_WORK/unattended"
kx_run "$KX_WORK/ext/setup.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 3 "unattended run with the third volume missing"
[ ! -e "$dest/tree/a_big.bin" ] || kx_fail "the incomplete file was left in an unattended run"

kx_finish
