# Sourced by the whole-run scripts of tapverk: starting the program, reading back the message
# box it ends with, and what it leaves in the temporary folder and the registry.
# Needs $tree (the win64 build tree) set by the caller.
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"

TAPVERK_EXE="$tree/updater/tapverk.exe"          # shipped build: the real outside world
TAPVERK_SIM_EXE="$tree/updater/tapverk_sim.exe"  # same sources on the simulated notebook
PROBE="$tree/tests/win/e2e_tools/msgbox_probe.exe"
MUTEX_HOLDER="$tree/tests/win/e2e_tools/mutex_holder.exe"
RECORDER="$tree/tests/win/updater/record_args.exe"
WIN_TEMP="$WINEPREFIX/drive_c/users/$(whoami)/Temp"
WINDOW_CLASS=$(sed -n 's/^#define MAIN_WINDOW_CLASS L"\(.*\)"$/\1/p' "$TAPVERK_ROOT/updater/ui/main_window_class.h")
[ -n "$WINDOW_CLASS" ] || fail "no window class name in updater/ui/main_window_class.h"

# The texts of the message boxes, exactly as the user sees them.
TEXT_141='ファームウェアのアップデートは必要ありません。'
TEXT_144='別のユーザーが実行中です。'

for f in "$TAPVERK_EXE" "$TAPVERK_SIM_EXE" "$PROBE" "$MUTEX_HOLDER" "$RECORDER" "$tree/generated/build_settings.sh"; do
  [ -f "$f" ] || fail "$f not built"
done
source "$tree/generated/build_settings.sh"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run inside a wine session (scripts/wine-session.sh)"

staging_folders() { (cd "$WIN_TEMP" 2>/dev/null && ls -d FWU*.tmp 2>/dev/null || true) | sort; }

# Paths registered for deletion at restart (sources with an empty target), one a line.
pending_deletes() {
  # (no value at all after a restart has carried them out)
  { "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    </dev/null 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *PendingFileRenameOperations *REG_MULTI_SZ *//p' |
    awk '{ n = split($0, a, /\\0/); for (i = 1; i + 1 <= n; i += 2) if (a[i] != "" && a[i+1] == "") print a[i] }'
}

# A scenario for the simulated touchpad with one device of the given raw build.
write_scenario() {   # file raw-build
  printf '[device0]\r\nbuild=%s\r\n' "$2" > "$1"
}

# Starts a program in the background; its exit code lands in $work/rc-<tag>.
start_bg() {   # tag exe [env assignments via env]
  local tag=$1; shift
  ( set +e; "$WINE" "$@" </dev/null >/dev/null 2>&1; echo $? > "$work/rc-$tag" ) &
}

wait_rc() {   # tag seconds -> prints the exit code
  wait_for_file "$work/rc-$1" "$2" || fail "$1 did not end within $2 s"
  cat "$work/rc-$1"
}

box_text() {   # wait-ms [press] -> the text of the box captioned "Quillmore"
  "$WINE" "$PROBE" Quillmore "$@" </dev/null 2>/dev/null
}

box_count() { "$WINE" "$PROBE" Quillmore count </dev/null 2>/dev/null; }

# The whole message box check: shows exactly the text, OK closes it.
expect_box() {   # what expected-text
  local got
  got=$(box_text 60000 press) || fail "$1: no message box captioned Quillmore"
  [ "$got" = "$2" ] || fail "$1: message box shows '$got', expected '$2'"
}

# No staging folder is left, and none that was there before has gone.
expect_no_new_staging() {   # what before-list
  local now
  now=$(staging_folders)
  [ "$now" = "$2" ] || fail "$1: staging folders before: [$2] after: [$now]"
}

# The window's page, read back from its controls by a probe in the prefix.
# The state seen last is kept in PAGE_STATE.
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

# "shutdown" as the restart's command interpreter finds it first on the path: it writes its
# arguments to $work/record.txt instead of restarting.
use_recording_shutdown() {
  mkdir -p "$work/bin"
  cp "$RECORDER" "$work/bin/shutdown.exe"
  export WINEPATH=$(winpath "$work/bin")
  export TAPVERK_TEST_RECORD=$(winpath "$work/record.txt")
}
