#!/bin/bash
# The successful road of a whole run, ending in the restart: the notice is confirmed, the
# substitute reflash tool installs the new build, the completion page's Yes starts the restart.
# A recording "shutdown" in the prefix's system folder stands in for Windows' own; it
# must receive "/r /f /t 0" from the command interpreter, and no message box may appear.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

use_recording_shutdown
write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"   # the build this package replaces
export VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini")

before=$(staging_folders)
start_bg run "$TAPVERK_SIM_EXE"

# Notice page: the focus starts on No; Tab moves it to Yes, Enter presses it.
expect_focus 1001 60 "the notice page did not appear"
focus_desktop || fail "the virtual desktop did not take the focus"
xdotool key Tab
expect_focus 1000 10 "Tab did not reach Yes"
xdotool key Return

# Completion page: the focus is on its Yes once the flash and the verification are through.
for i in $(seq 1 600); do
  grep -q "^build=$BUILD_NEW_RAW_BUILD" "$work/touchpad.ini" 2>/dev/null && break
  sleep 0.1
done
grep -q "^build=$BUILD_NEW_RAW_BUILD" "$work/touchpad.ini" || fail "the reflash tool did not install the new build"
expect_focus 1000 60 "the completion page did not appear"
sleep 0.5
focus_desktop || fail "the virtual desktop did not take the focus"
xdotool key Return

[ "$(wait_rc run 120)" = 0 ] || fail "tapverk exit code $(cat "$work/rc-run")"
wait_for_file "$work/record.txt" 60 || fail "shutdown was not started"
sleep 1
record=$(tr -d '\r' < "$work/record.txt")
[ "$record" = "shutdown.exe|/r /f /t 0" ] || fail "started: [$record]"
[ "$(box_count)" = 0 ] || fail "a message box appeared at the restart"
expect_no_new_staging "restart" "$before"
echo "ok: Yes on the completion page restarts through cmd.exe /C shutdown /r /f /t 0"
