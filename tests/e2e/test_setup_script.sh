# The setup script in the installer's comment, seen from outside: Title and
# Text in the start dialog, the license dialog declined and accepted, Silent=1
# with no window at all, Path with and without -d, and Overwrite 0, 1 and 2
# over existing files. Screenshots land in <build>/screenshots.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"

kx_make_tree "$KX_WORK/tree"

# Title and Text: the start dialog carries the script's title and shows its
# text (as plain text: Wine runs here without its HTML engine).
kx_make_installer shown <<'SCRIPT'
Title=Kestrix Demo Setup
Text
{
<b>Welcome</b> to the Kestrix demo.
This installer unpacks a few sample files.
}
SCRIPT
dest="$KX_WORK/shown"
kx_run_answering "^Kestrix Demo Setup$" Return script_title_and_text "$KX_WORK/shown.exe" "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Title and Text, Install pressed"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# The license: declined ends the run with 255 before anything is extracted;
# accepted goes on to the start dialog.
kx_make_installer licensed <<'SCRIPT'
License=Kestrix Demo License
{
You may use these sample files for anything.

They come without any warranty.
}
SCRIPT
dest="$KX_WORK/declined"
kx_run_answering "^Kestrix Demo License$" Escape license_dialog "$KX_WORK/licensed.exe" "-d$(kx_winpath "$dest")"
kx_expect_code 255 "license declined"
[ ! -e "$dest" ] || kx_fail "the destination was made although the license was declined"

dest="$KX_WORK/accepted"
kx_run_bg "$KX_WORK/licensed.exe" "-d$(kx_winpath "$dest")" &
pid=$!
if id=$(kx_wait_window "^Kestrix Demo License$"); then
    sleep 1
    kx_press "$id" Return
    if id=$(kx_wait_window "^Kestrix self-extracting archive$"); then
        sleep 1
        kx_press "$id" Return
    else
        kx_fail "no start dialog after the license was accepted"
    fi
else
    kx_fail "no license dialog"
fi
kx_wait_bg "$pid"
kx_expect_code 0 "license accepted"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# Silent=1: no window at any time, while a large file keeps the run going
# for a while. Silent=2 is the control: the same watch sees its dialog.
mkdir -p "$KX_WORK/tree/big"
head -c 60000000 /dev/zero >"$KX_WORK/tree/big/zeros.bin"
printf 'Silent=1\r\nLicense\r\nnever shown\r\n' >"$KX_WORK/silent1.txt"
kx_zampack -m0 --script "$KX_WORK/silent1.txt" --sfx "$KX_MODULE" "$KX_WORK/silent1.exe" "$KX_WORK/tree"
printf 'Silent=2\r\n' >"$KX_WORK/silent2.txt"
kx_zampack -m0 --script "$KX_WORK/silent2.txt" --sfx "$KX_MODULE" "$KX_WORK/silent2.exe" "$KX_WORK/tree"
# watch_windows NAME: runs NAME.exe into its own folder; the number of
# moments at which one of its windows was on screen goes to `seen`.
watch_windows() {
    rm -f "$KX_WORK/rc"
    kx_run_bg "$KX_WORK/$1.exe" "-d$(kx_winpath "$KX_WORK/$1")" &
    pid=$!
    seen=0
    while [ ! -f "$KX_WORK/rc" ]; do
        if [ -n "$(xdotool search --onlyvisible --name 'Kestrix|License|Confirm|Error' 2>/dev/null)" ]; then
            seen=$((seen + 1))
        fi
        sleep 0.1
    done
    kx_wait_bg "$pid"
}
watch_windows silent1
kx_expect_code 0 "Silent=1"
[ "$seen" -eq 0 ] || kx_fail "Silent=1 showed a window"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/silent1/tree"
watch_windows silent2
kx_expect_code 0 "Silent=2"
[ "$seen" -gt 0 ] || kx_fail "the watch saw no window of the Silent=2 run either"
rm -rf "$KX_WORK/tree/big" "$KX_WORK/silent1" "$KX_WORK/silent2" "$KX_WORK/silent1.exe" "$KX_WORK/silent2.exe"

# Path: a relative folder from the current one, a folder below the
# program-files folder; -d wins over both.
kx_make_installer relative <<'SCRIPT'
Path=.\from script
SCRIPT
kx_run "$KX_WORK/relative.exe" -s
kx_expect_code 0 "Path=.\\from script"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/from script/tree"
rm -rf "$KX_WORK/from script"
kx_run "$KX_WORK/relative.exe" -s "-d$(kx_winpath "$KX_WORK/from switch")"
kx_expect_code 0 "Path with -d"
kx_expect_same_tree "$KX_WORK/tree" "$KX_WORK/from switch/tree"
[ ! -e "$KX_WORK/from script" ] || kx_fail "the run with -d went to the script's folder"
program_files=$(kx_linuxpath 'C:\Program Files')
rm -rf "$program_files/Kestrix Path Test"
kx_make_installer below <<'SCRIPT'
Path=Kestrix Path Test
SCRIPT
kx_run "$KX_WORK/below.exe" -s
kx_expect_code 0 "Path below the program-files folder"
kx_expect_same_tree "$KX_WORK/tree" "$program_files/Kestrix Path Test/tree"
rm -rf "$program_files/Kestrix Path Test"

# Overwrite over an existing file: 1 replaces it, 2 keeps it, both without
# a question; 0 asks (answered Yes here).
overwrite_case() {  # MODE: overwrite<MODE>.exe, and an old readme.txt in the destination
    dest="$KX_WORK/overwrite$1"
    mkdir -p "$dest/tree"
    printf 'old\n' >"$dest/tree/readme.txt"
    echo "Overwrite=$1" | kx_make_installer "overwrite$1"
}
overwrite_case 1
kx_run "$KX_WORK/overwrite1.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Overwrite=1"
cmp -s "$KX_WORK/tree/readme.txt" "$dest/tree/readme.txt" || kx_fail "Overwrite=1 kept the existing file"
overwrite_case 2
kx_run "$KX_WORK/overwrite2.exe" -s2 "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Overwrite=2"
[ "$(cat "$dest/tree/readme.txt")" = "old" ] || kx_fail "Overwrite=2 replaced the existing file"
kx_expect_same_tree "$KX_WORK/tree/docs" "$dest/tree/docs"
overwrite_case 0
kx_run_answering "^Confirm file replace$" alt+y "" "$KX_WORK/overwrite0.exe" -s2 "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Overwrite=0, answered Yes"
cmp -s "$KX_WORK/tree/readme.txt" "$dest/tree/readme.txt" || kx_fail "Yes did not replace the file"

kx_finish
