# The destination switch reaches the module in each of its written forms:
# quotes around the whole token, quotes around the value only, '/' and upper
# case, folder names with blanks. The command line is handed over verbatim
# (Wine would otherwise re-quote the arguments). Then destinations written
# with '/', and destinations that cannot be made.
. "$(dirname "$0")/lib.sh"
kx_setup

runner="$KX_WIN_BUILD_DIR/helpers/run_line.exe"
[ -f "$runner" ] || kx_die "no $runner (build the Windows tree)"

kx_make_tree "$KX_WORK/tree"
kx_zampack -m0 --sfx "$KX_MODULE" "$KX_WORK/setup.exe" "$KX_WORK/tree"
setup=$(kx_winpath "$KX_WORK/setup.exe")

n=0
# Each line: how the destination token is written, %s standing for the folder.
while IFS= read -r form; do
    n=$((n + 1))
    dest="$KX_WORK/target $n/with blanks"
    folder=$(kx_winpath "$dest")
    token="${form%%\%s*}$folder${form#*\%s}"
    KX_COMMAND_LINE="\"$setup\" -s $token"
    export KX_COMMAND_LINE
    kx_run "$runner"
    kx_expect_code 0 "command line [$token]"
    kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"
done <<'FORMS'
"-d%s"
-d"%s"
/D"%s"
"/d%s"
FORMS

# Destinations written with '/', several new levels deep, with a trailing
# separator: every level is made.
dest="$KX_WORK/slashes/new1/new2"
kx_run "$KX_WORK/setup.exe" -s "-d$(kx_winpath "$dest" | tr '\\' /)/"
kx_expect_code 0 "destination written with '/'"
kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"

# A destination that cannot be made ends a silent run with 1 at once: no
# message box waits for a click, and a folder under a file (which starts a
# copy with raised rights) reports that copy's failure, not success.
echo data >"$KX_WORK/a file"
for dest in "Q:\\no drive\\app" "$(kx_winpath "$KX_WORK/a file")\\app"; do
    KX_TIMEOUT=60 kx_run "$KX_WORK/setup.exe" -s "-d$dest"
    kx_expect_code 1 "silent run into [$dest]"
done
[ "$(cat "$KX_WORK/a file")" = data ] || kx_fail "the file in the way was changed"

kx_finish
