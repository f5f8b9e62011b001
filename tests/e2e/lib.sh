# Shared setup of the end-to-end tests; sourced by every tests/e2e/test_*.sh.
# Runs the Windows module under Wine on one shared virtual X display.
#
# Environment (set by CTest; defaults fit a checkout built with `make build`):
#   KX_SOURCE_DIR     the source tree
#   KX_BIN_DIR        folder of zampack and zamx
#   KX_BUILD_DIR      build folder of this test run (Wine prefix, work folders)
#   KX_WIN_BUILD_DIR  build folder of the Windows module tree (helpers/)
#   KX_MODULE         the module to test (default: out/kestrix.sfx of the source tree)
#   KX_TIMEOUT        seconds one run of the module may take (default 120)

set -u

KX_SOURCE_DIR=${KX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
KX_BIN_DIR=${KX_BIN_DIR:-$KX_SOURCE_DIR/out}
KX_BUILD_DIR=${KX_BUILD_DIR:-$KX_SOURCE_DIR/build/e2e}
KX_WIN_BUILD_DIR=${KX_WIN_BUILD_DIR:-$KX_SOURCE_DIR/build/win}
KX_MODULE=${KX_MODULE:-$KX_SOURCE_DIR/out/kestrix.sfx}
KX_TIMEOUT=${KX_TIMEOUT:-120}
KX_DISPLAY_NUMBER=${KX_DISPLAY_NUMBER:-91}

KX_TEST_NAME=$(basename "$0" .sh)
KX_WORK=$KX_BUILD_DIR/e2e/$KX_TEST_NAME
KX_FAILURES=0

export DISPLAY=":$KX_DISPLAY_NUMBER"
export WINEPREFIX="$KX_BUILD_DIR/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

kx_log() { printf '[%s] %s\n' "$KX_TEST_NAME" "$*"; }

kx_fail() {
    kx_log "FAIL: $*"
    KX_FAILURES=$((KX_FAILURES + 1))
}

kx_die() {
    kx_log "ERROR: $*"
    exit 1
}

# Ends the test: 0 when no check failed.
kx_finish() {
    if [ "$KX_FAILURES" -ne 0 ]; then
        kx_log "$KX_FAILURES check(s) failed"
        exit 1
    fi
    kx_log "passed"
    exit 0
}

# Marks the test as skipped (CTest sees a pass; the reason is printed).
kx_skip() {
    kx_log "SKIPPED: $*"
    exit 0
}

# One Xvfb for all tests, started on first use and reused afterwards.
kx_start_display() {
    mkdir -p "$KX_BUILD_DIR"
    (
        flock 9
        if [ -S "/tmp/.X11-unix/X$KX_DISPLAY_NUMBER" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
            exit 0
        fi
        rm -f "/tmp/.X$KX_DISPLAY_NUMBER-lock" "/tmp/.X11-unix/X$KX_DISPLAY_NUMBER"
        # fd 9 closed: the server must not keep holding the lock.
        nohup setsid Xvfb ":$KX_DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp \
            >"$KX_BUILD_DIR/xvfb.log" 2>&1 9>&- &
        i=0
        while [ $i -lt 100 ]; do
            xdotool getdisplaygeometry >/dev/null 2>&1 && exit 0
            sleep 0.1
            i=$((i + 1))
        done
        exit 1
    ) 9>"/tmp/kx-xvfb-$KX_DISPLAY_NUMBER.lock" || kx_die "the virtual display :$KX_DISPLAY_NUMBER did not start"
}

# Wine links the user's Desktop, Documents, ... to the home folder; the tests
# make them plain folders of the prefix, so nothing a run writes there (a
# shortcut on the desktop) reaches the home of whoever runs them.
kx_unlink_user_folders() {
    for f in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$f" ]; then
            rm -f "$f" && mkdir -p "$f"
        fi
    done
}

# The Wine prefix of this build folder, made once.
kx_start_wine() {
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.kx-ready" ]; then
            rm -rf "$WINEPREFIX"
            # fd 9 closed: the wineserver started here outlives the lock.
            timeout 300 wineboot -i >"$KX_BUILD_DIR/wineboot.log" 2>&1 9>&- || exit 1
            timeout 120 wineserver -w 9>&-
            kx_unlink_user_folders
            touch "$WINEPREFIX/.kx-ready"
        fi
    ) 9>"$KX_BUILD_DIR/wineprefix.lock" || kx_die "the Wine prefix could not be made (see $KX_BUILD_DIR/wineboot.log)"
}

kx_setup() {
    command -v wine >/dev/null 2>&1 || kx_skip "wine is not installed"
    command -v Xvfb >/dev/null 2>&1 || kx_skip "Xvfb is not installed"
    [ -f "$KX_MODULE" ] || kx_die "no module at $KX_MODULE (run make win)"
    rm -rf "$KX_WORK"
    mkdir -p "$KX_WORK"
    # Runs without -d extract into the current folder: keep that the work folder.
    cd "$KX_WORK" || kx_die "cannot enter $KX_WORK"
    kx_start_display
    kx_start_wine
    # One Wine session for the whole test: the server (and with it Wine's
    # desktop process) stays up to 30 s after the last program ends, instead
    # of 3 s. Starting them afresh before every run is slow on a busy machine,
    # and a desktop that comes too late makes the module's dialog fail.
    wineserver -p30 >/dev/null 2>&1
}

# Setup of the tests that run only the Linux tools: both built, a fresh work
# folder (no display, no Wine).
kx_setup_native() {
    [ -x "$KX_BIN_DIR/zamx" ] && [ -x "$KX_BIN_DIR/zampack" ] || kx_skip "zamx and zampack are not built"
    rm -rf "$KX_WORK"
    mkdir -p "$KX_WORK" || kx_die "cannot make $KX_WORK"
}

# The Windows form of a path on the Linux side (Wine's drive Z: is /).
kx_winpath() {
    case "$1" in
    /*) p=$1 ;;
    *) p=$(pwd)/$1 ;;
    esac
    printf 'Z:%s' "$p" | tr '/' '\\'
}

# kx_run PROGRAM [ARGS...]: runs a Windows program under Wine with the time
# limit; its exit code goes to KX_RC (124 when the limit was reached).
kx_run() {
    KX_RC=0
    timeout "$KX_TIMEOUT" wine "$@" >"$KX_WORK/wine.out" 2>&1 || KX_RC=$?
    if [ "$KX_RC" -eq 124 ]; then
        kx_log "timed out after ${KX_TIMEOUT}s: $*"
        # Stop what is left of the run in this prefix only.
        wineserver -k 2>/dev/null
    fi
    return 0
}

# kx_run_bg PROGRAM [ARGS...] &: kx_run in the background (while a test
# drives the dialogs); kx_wait_bg PID then waits for it and sets KX_RC.
kx_run_bg() {
    kx_run "$@"
    echo "$KX_RC" >"$KX_WORK/rc"
}
kx_wait_bg() {
    wait "$1"
    KX_RC=$(cat "$KX_WORK/rc")
}

# The Linux form of a Windows path of this prefix (C: is drive_c, Z: is /).
kx_linuxpath() {
    printf '%s' "$1" | sed -e "s|^[Cc]:|$WINEPREFIX/drive_c|" -e 's|^[Zz]:||' | tr '\\' '/'
}

# kx_expect_code EXPECTED WHAT: checks KX_RC of the last run.
kx_expect_code() {
    if [ "$KX_RC" -eq "$1" ]; then
        kx_log "ok: $2 ended with $1"
    else
        kx_fail "$2 ended with $KX_RC, expected $1"
    fi
}

# Files (not folders) below a folder, one relative name a line, sorted.
kx_list_files() {
    (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# kx_expect_same_tree EXPECTED ACTUAL: same files with the same contents.
kx_expect_same_tree() {
    if [ "$(kx_list_files "$1")" != "$(kx_list_files "$2")" ]; then
        kx_fail "files differ: expected [$(kx_list_files "$1" | tr '\n' ' ')] got [$(kx_list_files "$2" | tr '\n' ' ')]"
        return
    fi
    kx_list_files "$1" >"$KX_WORK/.files"
    while IFS= read -r f; do
        cmp -s "$1/$f" "$2/$f" || kx_fail "content differs: $f"
    done <"$KX_WORK/.files"
}

# kx_expect_no_files FOLDER: the folder holds no file (it may be absent).
kx_expect_no_files() {
    left=$(kx_list_files "$1")
    if [ -n "$left" ]; then
        kx_fail "files left in $1: $(printf '%s' "$left" | tr '\n' ' ')"
    fi
}

# The archiver; tests that need it are skipped while it is not built.
kx_zampack() {
    [ -x "$KX_BIN_DIR/zampack" ] || kx_skip "zampack is not built ($KX_BIN_DIR/zampack)"
    "$KX_BIN_DIR/zampack" -q "$@" || kx_die "zampack $* failed"
}

# kx_expect_installs OPTIONS: an installer of $KX_WORK/tree packed with the
# zampack OPTIONS (one word list) installs silently with exit code 0 and
# gives back the same tree.
kx_expect_installs() {
    name=$(echo "$1" | tr -d ' =:-')
    # shellcheck disable=SC2086
    kx_zampack $1 --sfx "$KX_MODULE" "$KX_WORK/setup-$name.exe" "$KX_WORK/tree"
    dest="$KX_WORK/out $name"
    kx_run "$KX_WORK/setup-$name.exe" -s "-d$(kx_winpath "$dest")"
    kx_expect_code 0 "installer $1"
    kx_expect_same_tree "$KX_WORK/tree" "$dest/tree"
}

# kx_make_installer NAME [TREE]: the installer $KX_WORK/NAME.exe of TREE
# (default $KX_WORK/tree) with the setup script read from standard input;
# its lines get CR LF, as a Windows editor writes them.
kx_make_installer() {
    sed 's/$/\r/' >"$KX_WORK/$1.txt"
    kx_zampack -m3 --script "$KX_WORK/$1.txt" --sfx "$KX_MODULE" "$KX_WORK/$1.exe" "${2:-$KX_WORK/tree}"
}

# A small tree of files with blanks, nesting, empty and binary content.
kx_make_tree() {
    mkdir -p "$1/docs/deep folder" "$1/bin"
    printf 'Read me first.\r\n' >"$1/readme.txt"
    printf '' >"$1/empty.dat"
    i=0
    while [ $i -lt 200 ]; do
        echo "line $i of the manual, with some repeated words words words"
        i=$((i + 1))
    done >"$1/docs/manual.txt"
    printf 'nested\n' >"$1/docs/deep folder/note with blanks.txt"
    head -c 70000 /dev/urandom >"$1/bin/payload.bin"
}

# xdotool helpers for the visible dialogs.
# kx_wait_window PATTERN [XDOTOOL_SEARCH_OPTION...]: the id of the first
# window whose name matches, waiting up to 30 seconds.
kx_wait_window() {
    pattern=$1
    shift
    i=0
    while [ $i -lt 300 ]; do
        id=$(xdotool search "$@" --name "$pattern" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# kx_wait_visible PATTERN: like kx_wait_window, for a window on screen.
kx_wait_visible() { kx_wait_window "$1" --onlyvisible; }

# kx_press WINDOW KEY: focuses the window and presses KEY (xdotool key names).
kx_press() {
    xdotool windowfocus --sync "$1" >/dev/null 2>&1
    xdotool key --clearmodifiers "$2"
}

# kx_type_into WINDOW TEXT: replaces the text of the field that has the focus
# in WINDOW by TEXT and confirms with Return.
kx_type_into() {
    xdotool windowfocus --sync "$1" >/dev/null 2>&1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key --clearmodifiers Return
}

# kx_run_answering PATTERN KEY SHOT PROGRAM [ARGS...]: runs PROGRAM, waits
# for its window PATTERN, takes the screenshot SHOT (none when empty), presses
# KEY there and waits for the end (KX_RC). A window that never comes fails.
kx_run_answering() {
    pattern=$1 key=$2 shot=$3
    shift 3
    kx_run_bg "$@" &
    answering_pid=$!
    if answering_id=$(kx_wait_window "$pattern"); then
        sleep 1
        [ -n "$shot" ] && kx_screenshot "$shot"
        kx_press "$answering_id" "$key"
    else
        kx_fail "no window $pattern"
    fi
    kx_wait_bg "$answering_pid"
}

kx_screenshot() {
    mkdir -p "$KX_BUILD_DIR/screenshots"
    import -display "$DISPLAY" -window root "$KX_BUILD_DIR/screenshots/$1.png" 2>/dev/null &&
        kx_log "screenshot: $KX_BUILD_DIR/screenshots/$1.png"
}

# kx_probe TITLE_PART OUTPUT: writes what the visible dialog whose title
# holds TITLE_PART (plain ASCII) shows into OUTPUT: its extended style,
# place, title and every control's class, place and text (see
# tests/e2e/win/dialog_probe.cpp). Fails when no such dialog appears.
kx_probe() {
    kx_probe_exe="$KX_WIN_BUILD_DIR/helpers/dialog_probe.exe"
    [ -f "$kx_probe_exe" ] || kx_die "no $kx_probe_exe (run make win)"
    timeout 60 wine "$kx_probe_exe" "$1" >"$2" 2>/dev/null
}

# kx_probe_after_summary BOX_TITLE DIALOG_TITLE OUTPUT SHOT: for a run with
# errors started in the background: answers the summary box, probes the
# start dialog left in close mode into OUTPUT (screenshot SHOT) and closes
# it. Fails when either does not appear.
kx_probe_after_summary() {
    if ! kx_box=$(kx_wait_window "$1"); then
        kx_fail "no summary box titled '$1'"
        wineserver -k 2>/dev/null
        return 1
    fi
    sleep 1
    kx_press "$kx_box" Return
    if ! kx_probe "$2" "$3"; then
        kx_fail "the start dialog is gone after the summary"
        return 1
    fi
    kx_screenshot "$4"
    kx_dialog=$(kx_wait_window "$2") && kx_press "$kx_dialog" Return
    return 0
}
