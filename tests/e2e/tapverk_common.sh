# Sourced by the single-run scripts of tapverk: starting the program, reading back the message
# box it ends with, and what it leaves in the temporary folder (the library below holds what
# these share with the table of runs and the benchmarks).
# Needs $tree (the win64 build tree) set by the caller.
source "$(dirname "${BASH_SOURCE[0]}")/whole_run_lib.sh"

TAPVERK_EXE="$tree/updater/tapverk.exe"          # shipped build: the real outside world
TAPVERK_SIM_EXE="$tree/updater/tapverk_sim.exe"  # same sources on the simulated notebook
PROBE="$tree/tests/win/e2e_tools/msgbox_probe.exe"
MUTEX_HOLDER="$tree/tests/win/e2e_tools/mutex_holder.exe"
RECORDER="$tree/tests/win/updater/record_args.exe"
WIN_TEMP=$(user_temp_dir)
WINDOW_CLASS=$(sed -n 's/^#define MAIN_WINDOW_CLASS L"\(.*\)"$/\1/p' "$TAPVERK_ROOT/updater/ui/main_window_class.h")
[ -n "$WINDOW_CLASS" ] || fail "no window class name in updater/ui/main_window_class.h"

for f in "$TAPVERK_EXE" "$TAPVERK_SIM_EXE" "$PROBE" "$MUTEX_HOLDER" "$RECORDER"; do
  [ -f "$f" ] || fail "$f not built"
done
load_build_settings "$tree"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run inside a wine session (scripts/wine-session.sh)"

# The staging folders in the user's temporary folder.
staging_folders() { staging_entries "$WIN_TEMP"; }

# Starts a program in the background; its exit code lands in $work/rc-<tag>.
start_bg() {   # tag exe [env assignments via env]
  local tag=$1; shift
  ( set +e; "$WINE" "$@" </dev/null >/dev/null 2>&1; echo $? > "$work/rc-$tag" ) &
}

wait_rc() {   # tag seconds -> prints the exit code
  wait_for_file "$work/rc-$1" "$2" || fail "$1 did not end within $2 s"
  cat "$work/rc-$1"
}

# A box under another caption that shows meanwhile (an error box of the shell or of Wine) ends
# the wait at once: the probe prints "unexpected box '<caption>': <text>" instead, exit code 3.
box_text() {   # wait-ms [press] -> the text of the box captioned "Quillmore"
  "$WINE" "$PROBE" Quillmore "$@" </dev/null 2>/dev/null
}

box_count() { "$WINE" "$PROBE" Quillmore count </dev/null 2>/dev/null; }

# The whole message box check: shows exactly the text, OK closes it.
expect_box() {   # what expected-text
  local got
  got=$(box_text 60000 press) || fail "$1: no message box captioned Quillmore${got:+ ($got)}"
  [ "$got" = "$2" ] || fail "$1: message box shows '$got', expected '$2'"
}

# No staging folder is left, and none that was there before has gone.
expect_no_new_staging() {   # what before-list
  local now
  now=$(staging_folders)
  [ "$now" = "$2" ] || fail "$1: staging folders before: [$2] after: [$now]"
}

# Waits until the window's keyboard focus is on the control of that id (1000 Yes, 1001 No);
# a dialog box that shows meanwhile ends the wait at once, named.
expect_focus() {   # control-id seconds what
  local seen
  seen=$("$WINE" "$PROBE" focus "$WINDOW_CLASS" "$1" $(( $2 * 1000 )) </dev/null 2>/dev/null | tr -d '\r') ||
    fail "$3${seen:+ ($seen)}"
}

# The window's page, read back from its controls by a probe in the prefix; a dialog box that
# shows meanwhile ends the wait at once, and PAGE_STATE names it. The state seen last is kept
# in PAGE_STATE.
PAGE_PROBE="$tree/tests/win/ui/ui_window_probe.exe"
expect_page() {   # page seconds what
  [ -f "$PAGE_PROBE" ] || fail "$PAGE_PROBE not built"
  PAGE_STATE=$("$WINE" "$PAGE_PROBE" "$WINDOW_CLASS" "$1" $(( $2 * 1000 )) </dev/null 2>/dev/null | tr -d '\r') ||
    fail "$3: expected the $1 page, saw: $PAGE_STATE"
  echo "  $1: $PAGE_STATE"
}

# Keys to Wine's foreground window through the virtual desktop's X window.
press() {   # keys...
  sleep 0.3
  focus_desktop || fail "the virtual desktop did not take the focus"
  xdotool key "$@"
}

# The system folder's "shutdown", which the restart's command interpreter finds in its working
# folder, is the tests' recorder in the test prefix (scripts/make-prefix.sh): it writes its
# arguments to $work/record.txt instead of restarting.
use_recording_shutdown() {
  cmp -s "$RECORDER" "$WINEPREFIX/drive_c/windows/system32/shutdown.exe" ||
    fail "the prefix's shutdown.exe is not the recorder: run scripts/make-prefix.sh"
  export TAPVERK_TEST_RECORD=$(winpath "$work/record.txt")
}
