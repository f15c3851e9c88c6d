#!/bin/bash
# Whole runs of tapverk on the simulated notebook in which the substitute reflash tool is still
# writing when the update time-out has cut the wait for it (the window is sent its own time-out
# timer, as no user can) or when the run must end:
#   1. OK on the failure page while the tool runs: OK greys at once and the window stays; the
#      restart command is started only after the tool has ended;
#   2. the window asked to close from outside on the progress page: it stays on that page, the
#      flash ends as usual and No ends the run without a restart;
#   3. the program told to end (taskkill, which asks its window to close) with OK waiting on the
#      failure page: the window stays, and the waiting OK starts the restart once the tool has
#      ended, as in row 1;
#   4. a tool that never ends, with OK pressed on the failure page, in the twin that links the
#      tests' short wait for the tool: once the wait is over the window closes and the program
#      ends without a restart, the tool still running with its staged files left in place, and
#      nothing else of ours left running. The run's token is limited (a normal start under user
#      account control), so Windows has registered none of them for deletion at restart: a
#      later run removes them once the tool has ended (test_staging_leftovers.sh).
# The substitute records its end and the recording "shutdown" its start, as system times.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
POST="$tree/tests/win/e2e_tools/window_post.exe"
[ -f "$POST" ] || fail "$POST not built"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

use_recording_shutdown
export TAPVERK_TEST_RECORD_STARTS=$(winpath "$work/starts.txt")
export VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini")

FLASH_MS=20000     # long enough for every step below to happen while the tool still writes
NEVER_MS=3600000   # a flash that outlasts the whole script
SHORT_WAIT_EXE="$tree/updater/tapverk_sim_short_wait.exe"
[ -f "$SHORT_WAIT_EXE" ] || fail "$SHORT_WAIT_EXE not built"
# The twin's wait for the tool, as the test build chose it.
SHORT_WAIT_MS=$(sed -n 's/^extern const DWORD g_dwFlashEndWaitMs = \([0-9]*\);$/\1/p' \
  "$TAPVERK_ROOT/tests/win/ui/short_flash_end_wait.cpp")
[ -n "$SHORT_WAIT_MS" ] || fail "no short wait in tests/win/ui/short_flash_end_wait.cpp"
WM_CLOSE=0x0010
WM_TIMER=0x0113
IDT_UPDATE_TIMEOUT=10


ini() { tr -d '\r' < "$work/touchpad.ini" | sed -n "s/^$1=//p"; }

# FILETIME ticks (100 ns since 1601) of the host clock now, as the Windows side writes them.
filetime_now() { echo $(( $(date +%s%N) / 100 + 116444736000000000 )); }

# Still writing: the tool has not recorded its end. Checked after what it must cover.
tool_still_runs() {   # what
  [ -z "$(ini ended)" ] || fail "$1: the flash ended before the check (FLASH_MS too short for this machine)"
}

# Starts the run and goes to the progress page with the tool started.
start_flash() {   # tag [program [flash-ms]]
  local exe=${2:-$TAPVERK_SIM_EXE}
  write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"$'\n[reflash]\nexit=0\nduration_ms='"${3:-$FLASH_MS}"
  rm -f "$work/record.txt" "$work/starts.txt" "$work/rc-$1" "$work/end-$1"
  before=$(staging_folders)
  # The exit code lands in rc-<tag>, the time the program ended in end-<tag> before it.
  ( set +e; "$WINE" "$exe" </dev/null >/dev/null 2>&1; rc=$?
    filetime_now > "$work/end-$1"; echo $rc > "$work/rc-$1" ) 2>/dev/null &
  expect_page notice 60 "$1: start"
  press Tab Return
  expect_page updating 10 "$1: after Yes"
  local i
  for i in $(seq 1 200); do [ "$(ini runs)" = 1 ] && break; sleep 0.1; done
  [ "$(ini runs)" = 1 ] || fail "$1: the reflash tool was not started"
  folder=$(comm -13 <(printf '%s\n' "$before") <(staging_folders) | sed '/^$/d')
  [ -n "$folder" ] || fail "$1: no staging folder"
}

time_out() {   # tag
  "$WINE" "$POST" "$WINDOW_CLASS" $WM_TIMER $IDT_UPDATE_TIMEOUT </dev/null || fail "$1: no window to time out"
  expect_page failed 30 "$1: after the update time-out"
  tool_still_runs "$1: failure page"
}

wait_tool_end() {   # tag
  local i
  for i in $(seq 1 $(( FLASH_MS / 100 + 600 ))); do [ -n "$(ini ended)" ] && return 0; sleep 0.1; done
  fail "$1: the reflash tool did not end"
}

# The run ends by itself once the tool is done: exit code 0, no message box, folder gone.
finish() {   # tag
  [ "$(wait_rc "$1" 120)" = 0 ] || fail "$1: tapverk exit code $(cat "$work/rc-$1")"
  [ "$(box_count)" = 0 ] || fail "$1: a message box appeared"
  expect_no_new_staging "$1" "$before"
}

# With OK waiting on the failure page: the restart command starts once the tool has ended,
# never before.
restarts_after_the_tool() {   # tag
  local started ended
  [ ! -e "$work/record.txt" ] || fail "$1: restart started while the tool wrote: $(cat "$work/record.txt")"
  tool_still_runs "$1: after OK"
  wait_tool_end "$1"
  expect_page gone 30 "$1: after the tool ended"
  finish "$1"
  wait_for_file "$work/starts.txt" 60 || fail "$1: shutdown was not started"
  sleep 1
  [ "$(tr -d '\r' < "$work/record.txt")" = "shutdown.exe|/r /f /t 0" ] || fail "$1: started [$(cat "$work/record.txt")]"
  started=$(tr -d '\r' < "$work/starts.txt" | sed -n 's/^shutdown\.exe|//p')
  ended=$(ini ended)
  [ "$started" -gt "$ended" ] || fail "$1: shutdown started at $started, the tool ended at $ended"
  echo "  shutdown started $(( (started - ended) / 10000 )) ms after the tool ended"
}

# The Windows programs of this prefix that run now, by file name, one a line; the prefix's own
# (the server, the system folder's programs) left out.
programs_running() {
  local p args
  for p in $(pgrep -u "$(id -u)"); do
    # (a process that has ended meanwhile is passed over)
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    args=$({ tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null) || continue
    case $args in
      *wineserver*|[Cc]:\\[Ww][Ii][Nn][Dd][Oo][Ww][Ss]\\*) continue ;;
      *.[Ee][Xx][Ee]\ *|*.[Ee][Xx][Ee]) ;;
      *) continue ;;
    esac
    echo "$args" | sed 's/\.[Ee][Xx][Ee] .*/.exe/; s/.*[\\/]//'
  done | sort
}

echo "row 1: the flash outlasts the time-out, OK on the failure page while it runs"
start_flash ok
time_out ok
press Return
expect_page failed_waiting 1 "ok: at once after OK"
sleep 3
expect_page failed_waiting 1 "ok: OK pressed while the tool writes"
restarts_after_the_tool ok

echo "row 2: the window asked to close from outside during the flash"
start_flash closed
"$WINE" "$POST" "$WINDOW_CLASS" $WM_CLOSE 0 </dev/null || fail "closed: no window to close"
sleep 2
expect_page updating 1 "closed: after WM_CLOSE"
tool_still_runs "closed: after WM_CLOSE"
[ ! -e "$work/rc-closed" ] || fail "closed: tapverk ended while the tool still wrote"
wait_tool_end closed
expect_page completed 60 "closed: after the flash"
press Escape
expect_page gone 30 "closed: after No"
finish closed
sleep 1
[ ! -e "$work/record.txt" ] || fail "closed: a restart was started: $(cat "$work/record.txt")"

echo "row 3: told to end with OK waiting on the failure page"
start_flash killed
time_out killed
press Return
sleep 1
"$WINE" taskkill /im tapverk_sim.exe </dev/null 2>&1 | tr -d "\r" | sed "s/^/  taskkill: /" || true
sleep 2
expect_page failed_waiting 1 "killed: after taskkill"
restarts_after_the_tool killed

echo "row 4: a flash that never ends, OK on the failure page"
pending_before=$(pending_deletes)
start_flash never "$SHORT_WAIT_EXE" $NEVER_MS
time_out never
press Return
expect_page failed_waiting 1 "never: at once after OK"
expect_page gone $(( SHORT_WAIT_MS / 1000 + 60 )) "never: after the wait for the tool"
[ "$(wait_rc never 60)" = 0 ] || fail "never: tapverk exit code $(cat "$work/rc-never")"
[ "$(box_count)" = 0 ] || fail "never: a message box appeared"
tool_still_runs "never: program ended"
sleep 2
[ ! -e "$work/record.txt" ] || fail "never: a restart was started: $(cat "$work/record.txt")"
running=$(programs_running)
[ "$running" = VeltReflash_x64.exe ] || fail "never: running besides the tool, or not the tool: [$running]"
files=$(ls "$WIN_TEMP/$folder" 2>/dev/null | tr '\n' ' ')
case " $files" in *" $BUILD_IMAGE_NAME "*" VeltReflash_x64.exe "*) ;;
  *) fail "never: the staged files were pulled from under the running tool: [$files]" ;; esac
new=$(comm -13 <(printf '%s\n' "$pending_before" | sort) <(pending_deletes | sort))
! grep -q -i -F "\\$folder" <<<"$new" || fail "never: registered for deletion at restart on a limited token: [$new]"
echo "  the program ended after the wait; the tool runs on, its files left to a later run"
# The tool is the test's to end now, and its folder to remove.
"$WINE" taskkill /f /im VeltReflash_x64.exe </dev/null >/dev/null 2>&1 || true
for i in $(seq 1 100); do [ -z "$(programs_running)" ] && break; sleep 0.1; done
[ -z "$(programs_running)" ] || fail "never: the tool could not be ended: [$(programs_running)]"
rm -rf "${WIN_TEMP:?}/$folder"
echo "ok: no restart while the reflash tool writes, and no close from outside; OK waits for its end, and for a tool that never ends only so long"
