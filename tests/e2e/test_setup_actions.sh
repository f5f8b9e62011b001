# The setup script's actions under Wine: TempMode with a Setup program run
# from the extracted files and the folder removed afterwards (and a declined
# TempMode question), -sp replacing the program's parameters, Presetup before
# extraction and a missing Presetup program skipped, shortcuts where Wine
# keeps the desktop and the programs menu, Delete below the destination
# only, and SavePath remembering the chosen destination across two runs.
. "$(dirname "$0")/lib.sh"
kx_setup
command -v xdotool >/dev/null 2>&1 || kx_skip "xdotool is not installed"
helper="$KX_WIN_BUILD_DIR/helpers/record_run.exe"
[ -f "$helper" ] || kx_die "no $helper (run make win)"
# Shortcuts must not reach the desktop menus or the home folder of this machine.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
kx_unlink_user_folders

kx_make_tree "$KX_WORK/tree"
cp "$helper" "$KX_WORK/tree/record_run.exe"
export KX_RECORD="$(kx_winpath "$KX_WORK/record.txt")"

# link_holds FILE TEXT: the shell link holds TEXT (in ANSI or in UTF-16).
link_holds() {
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); t = sys.argv[2]
sys.exit(0 if t.encode() in d or t.encode("utf-16-le") in d else 1)' "$1" "$2"
}
# recorded KEY: the value of the first KEY= line in the record, CR removed.
recorded() {
    sed -n "s/^$1=//p" "$KX_WORK/record.txt" 2>/dev/null | head -n 1 | tr -d '\r'
}

# TempMode: the files go to a new "ZamSFX<n>" folder under the temporary
# folder, the Setup program runs from there and is waited for, and the
# folder is gone when the installer ends.
kx_make_installer tempmode <<'SCRIPT'
TempMode
Setup=tree\record_run.exe ?tree\docs\manual.txt
SCRIPT
rm -f "$KX_WORK/record.txt"
kx_run "$KX_WORK/tempmode.exe"
kx_expect_code 0 "TempMode with Setup"
exe=$(recorded exe)
case "$exe" in
*\\ZamSFX[0-9]*\\tree\\record_run.exe) ;;
*) kx_fail "the Setup program did not run from a ZamSFX folder: [$exe]" ;;
esac
[ "$(recorded '?tree\\docs\\manual.txt')" = "yes" ] || kx_fail "the Setup program ran before the files were there"
[ "$(recorded args)" = '?tree\docs\manual.txt' ] || kx_fail "the Setup program got [$(recorded args)]"
folder=$(kx_linuxpath "${exe%\\tree\\record_run.exe}")
[ -n "$exe" ] && [ ! -e "$folder" ] && [ -d "$(dirname "$folder")" ] ||
    kx_fail "the TempMode folder was not removed: $folder"

# -sp replaces the parameters of the Setup program.
rm -f "$KX_WORK/record.txt"
kx_run "$KX_WORK/tempmode.exe" "-sp/quiet /norestart"
kx_expect_code 0 "TempMode with -sp"
[ "$(recorded args)" = "/quiet /norestart" ] || kx_fail "-sp did not replace the parameters: [$(recorded args)]"

# A declined TempMode question: 255, no Setup program, no folder left.
kx_make_installer asked <<'SCRIPT'
TempMode=Install the sample files?@Kestrix Question
Setup=tree\record_run.exe
SCRIPT
temp_before=$(ls "$(dirname "$folder")" | grep -c '^ZamSFX')
rm -f "$KX_WORK/record.txt"
kx_run_answering "^Kestrix Question$" alt+n "" "$KX_WORK/asked.exe"
kx_expect_code 255 "TempMode question declined"
[ ! -f "$KX_WORK/record.txt" ] || kx_fail "the Setup program ran after the question was declined"
[ "$(ls "$(dirname "$folder")" | grep -c '^ZamSFX')" -eq "$temp_before" ] || kx_fail "a ZamSFX folder was left"

# Presetup: runs before extraction and is waited for; a missing program
# (neither "missing" nor "missing.exe") is skipped and the run goes on.
kx_make_installer presetup <<SCRIPT
Presetup=missing
Presetup="$(kx_winpath "$helper")" ?tree\\readme.txt
SCRIPT
dest="$KX_WORK/presetup"
rm -f "$KX_WORK/record.txt"
kx_run "$KX_WORK/presetup.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Presetup"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"
[ "$(recorded '?tree\\readme.txt')" = "no" ] || kx_fail "Presetup did not run before extraction"
[ "$(recorded cwd)" = "$(kx_winpath "$dest")" ] || kx_fail "Presetup did not run in the destination: [$(recorded cwd)]"

# Shortcuts: on the desktop and in a folder of the programs menu, with the
# target's full path; a subfolder that leaves the menu makes none.
wine_user=${USER:-$(id -un)}
desktop=$(kx_linuxpath 'C:\users')/$wine_user/Desktop
programs=$(kx_linuxpath 'C:\users')/$wine_user/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs
rm -f "$desktop/Kestrix Readme.lnk" "$desktop/record_run.exe.lnk"
rm -rf "$programs/Kestrix Test" "$programs/../Kestrix Escaped.lnk"
kx_make_installer shortcuts <<'SCRIPT'
Shortcut=D, tree\readme.txt, , The sample readme, Kestrix Readme
Shortcut=P, tree\record_run.exe -x, Kestrix Test, , , tree\record_run.exe
Shortcut=P, tree\record_run.exe, ..\.., , Kestrix Escaped
SCRIPT
dest="$KX_WORK/shortcuts"
kx_run "$KX_WORK/shortcuts.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Shortcut"
link="$desktop/Kestrix Readme.lnk"
if [ -f "$link" ]; then
    link_holds "$link" 'shortcuts\tree\readme.txt' || kx_fail "the desktop shortcut does not point at readme.txt"
    link_holds "$link" "The sample readme" || kx_fail "the desktop shortcut lacks its description"
else
    kx_fail "no shortcut on the desktop ($link)"
fi
link="$programs/Kestrix Test/record_run.exe.lnk"
if [ -f "$link" ]; then
    link_holds "$link" "-x" || kx_fail "the menu shortcut lacks its arguments"
    link_holds "$link" 'tree\record_run.exe' || kx_fail "the menu shortcut lacks its target"
else
    kx_fail "no shortcut in the programs menu ($link)"
fi
[ -z "$(find "$(kx_linuxpath 'C:\users')" -name 'Kestrix Escaped.lnk' 2>/dev/null)" ] ||
    kx_fail "a shortcut folder with .. was followed"
rm -f "$desktop/Kestrix Readme.lnk"
rm -rf "$programs/Kestrix Test"

# Delete: matching files below the destination go before extraction;
# nothing beside or above it, whatever the value says.
dest="$KX_WORK/delete/dest"
mkdir -p "$dest/sub"
for f in old.tmp OLD2.TMP keep.txt sub/deep.tmp; do printf 'x' >"$dest/$f"; done
printf 'beside\n' >"$KX_WORK/delete/beside.tmp"
kx_make_installer delete <<SCRIPT
Delete=*.tmp
Delete=..\\beside.tmp
Delete=..\\*.tmp
Delete=$(kx_winpath "$KX_WORK/delete/beside.tmp")
SCRIPT
kx_run "$KX_WORK/delete.exe" -s "-d$(kx_winpath "$dest")"
kx_expect_code 0 "Delete"
[ ! -e "$dest/old.tmp" ] && [ ! -e "$dest/OLD2.TMP" ] || kx_fail "Delete=*.tmp left matching files"
[ -e "$dest/keep.txt" ] && [ -e "$dest/sub/deep.tmp" ] || kx_fail "Delete=*.tmp took files it does not match"
[ -e "$KX_WORK/delete/beside.tmp" ] || kx_fail "Delete reached outside the destination"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# SavePath: the first run's chosen folder (typed into the dialog) is
# remembered for the script's Path and proposed by the second run.
reg_key='HKCU\Software\Kestrix SFX'
wine reg delete "$reg_key" /f >/dev/null 2>&1
kx_make_installer saved <<'SCRIPT'
SavePath
Path=Kestrix Saved Test
SCRIPT
chosen="$KX_WORK/chosen folder"
kx_run_bg "$KX_WORK/saved.exe" &
pid=$!
if id=$(kx_wait_window "^Kestrix self-extracting archive$"); then
    sleep 1
    xdotool windowfocus --sync "$id" >/dev/null 2>&1
    xdotool key --clearmodifiers alt+d
    xdotool key --clearmodifiers End shift+Home
    xdotool type --delay 10 "$(kx_winpath "$chosen")"
    xdotool key --clearmodifiers Return
else
    kx_fail "no start dialog for the first SavePath run"
fi
kx_wait_bg "$pid"
kx_expect_code 0 "SavePath, first run"
kx_expect_same_tree "$KX_WORK/tree" "$chosen/tree"
wine reg query "$reg_key" >"$KX_WORK/reg.txt" 2>&1
grep -q "C%%Program Files%Kestrix Saved Test" "$KX_WORK/reg.txt" || kx_fail "no remembered value: $(cat "$KX_WORK/reg.txt")"
rm -rf "$chosen"
kx_run "$KX_WORK/saved.exe" -s
kx_expect_code 0 "SavePath, second run"
kx_expect_same_tree "$KX_WORK/tree" "$chosen/tree"
[ ! -e "$(kx_linuxpath 'C:\Program Files')/Kestrix Saved Test" ] || kx_fail "the second run ignored the remembered folder"
wine reg delete "$reg_key" /f >/dev/null 2>&1

kx_finish
