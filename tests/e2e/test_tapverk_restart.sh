#!/bin/bash
# The successful road of a whole run, ending in the restart: the notice is confirmed, the
# substitute reflash tool installs the new build, the completion page's Yes starts the restart.
# A recording "shutdown" in the prefix's system folder stands in for Windows' own; it
# must receive "/r /f /t 0" from the command interpreter, and no message box may appear.
# Then the same road twice more:
#   - with an AutoRun command for the interpreter (HKCU\Software\Microsoft\Command Processor)
#     that changes to a folder holding a shutdown.com: the restart still reaches the system
#     folder's shutdown, since the interpreter runs no AutoRun (/D). Wine 8's cmd runs no
#     AutoRun at all, so under it this row passes without /D too; Windows' cmd runs it;
#   - with an interpreter that cannot be started (Wine told not to load cmd.exe, as a policy or
#     a broken system folder would stop it): message 149, the update has ended and Windows must
#     be restarted.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
work=$(mktemp -d)
autorun_key='HKCU\Software\Microsoft\Command Processor'
undo_restart() {
  "$WINE" reg delete "$autorun_key" /v AutoRun /f </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap undo_restart EXIT

use_recording_shutdown
export VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini")

# One whole run to the completion page's Yes; its exit code lands in $work/rc-<tag>.
run_to_restart() {   # tag
  write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"   # the build this package replaces
  rm -f "$work/record.txt"
  start_bg "$1" "$TAPVERK_SIM_EXE"

  # Notice page: the focus starts on No; Tab moves it to Yes, Enter presses it.
  expect_focus 1001 60 "$1: the notice page did not appear"
  focus_desktop || fail "the virtual desktop did not take the focus"
  xdotool key Tab
  expect_focus 1000 10 "$1: Tab did not reach Yes"
  xdotool key Return

  # Completion page: the focus is on its Yes once the flash and the verification are through.
  for i in $(seq 1 600); do
    grep -q "^build=$BUILD_NEW_RAW_BUILD" "$work/touchpad.ini" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "^build=$BUILD_NEW_RAW_BUILD" "$work/touchpad.ini" || fail "$1: the reflash tool did not install the new build"
  expect_focus 1000 60 "$1: the completion page did not appear"
  sleep 0.5
  focus_desktop || fail "the virtual desktop did not take the focus"
  xdotool key Return
}

expect_restart_recorded() {   # tag
  [ "$(wait_rc "$1" 120)" = 0 ] || fail "$1: tapverk exit code $(cat "$work/rc-$1")"
  wait_for_file "$work/record.txt" 60 || fail "$1: shutdown was not started"
  sleep 1
  local record
  record=$(tr -d '\r' < "$work/record.txt")
  [ "$record" = "shutdown.exe|/r /f /t 0" ] || fail "$1: started: [$record]"
  [ "$(box_count)" = 0 ] || fail "$1: a message box appeared at the restart"
}

before=$(staging_folders)
run_to_restart run
expect_restart_recorded run
expect_no_new_staging "restart" "$before"
echo "ok: Yes on the completion page restarts through cmd.exe /D /C shutdown /r /f /t 0"

# An AutoRun that moves the interpreter into a folder whose shutdown.com (the recorder under
# that name, which the interpreter would try before .exe) records itself.
mkdir -p "$work/autorun"
cp "$RECORDER" "$work/autorun/shutdown.com"
"$WINE" reg add "$autorun_key" /v AutoRun /t REG_SZ /d "cd /d $(winpath "$work/autorun")" /f </dev/null >/dev/null 2>&1 ||
  fail "the AutoRun value could not be set"
run_to_restart autorun
expect_restart_recorded autorun
"$WINE" reg delete "$autorun_key" /v AutoRun /f </dev/null >/dev/null 2>&1 || true
echo "ok: an AutoRun that changes folder does not run; the system folder's shutdown restarts"

# No interpreter to start: the restart cannot come, and the user is told to restart Windows.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}cmd.exe=d" run_to_restart no_interpreter
expect_box "no interpreter" "$(message_text 149)"
[ "$(wait_rc no_interpreter 120)" = 0 ] || fail "no interpreter: tapverk exit code $(cat "$work/rc-no_interpreter")"
[ ! -e "$work/record.txt" ] || fail "no interpreter: a shutdown ran: $(cat "$work/record.txt")"
expect_no_new_staging "no interpreter" "$before"
echo "ok: a restart whose interpreter cannot start shows message 149"
