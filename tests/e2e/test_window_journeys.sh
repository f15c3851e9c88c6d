#!/bin/bash
# Whole runs of tapverk on the simulated notebook, driven by keys in the virtual desktop, with
# the page read back from the window's controls after every step:
#   1. notice, Yes, progress, completion, Yes: the restart command, the staging folder gone;
#   2. notice, No: no message, no restart, nothing left;
#   3. a flash that fails twice: retry page, OK, failure page, OK: the restart.
# A recording "shutdown" in the prefix's system folder stands in for Windows' own.
# With TAPVERK_TEST_DPI set, the prefix's system DPI is that for the three runs, and 96 again
# afterwards.
set -euo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
source "$(dirname "$0")/tapverk_common.sh"
work=$(mktemp -d)
dpi=${TAPVERK_TEST_DPI:-}
if [ -n "$dpi" ]; then
  trap 'set_screen 1920x1080 96; rm -rf "$work"' EXIT
  set_screen 1920x1080 "$dpi"
else
  trap 'rm -rf "$work"' EXIT
fi

use_recording_shutdown
export VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini")


scenario() {   # reflash exit code, flash duration in ms
  write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"$'\n[reflash]\nexit='"$1"$'\nduration_ms='"$2"
}

reflash_runs() { tr -d '\r' < "$work/touchpad.ini" | sed -n 's/^runs=//p'; }

start_run() {   # tag
  rm -f "$work/record.txt" "$work/rc-$1"
  before=$(staging_folders)
  t0=$(date +%s%N)
  start_bg "$1" "$TAPVERK_SIM_EXE"
}

finish_run() {   # tag what expect-restart
  [ "$(wait_rc "$1" 120)" = 0 ] || fail "$2: tapverk exit code $(cat "$work/rc-$1")"
  if [ "$3" = yes ]; then
    wait_for_file "$work/record.txt" 60 || fail "$2: shutdown was not started"
    sleep 1
    local record
    record=$(tr -d '\r' < "$work/record.txt")
    [ "$record" = "shutdown.exe|/r /f /t 0" ] || fail "$2: started [$record]"
  else
    sleep 2
    [ ! -e "$work/record.txt" ] || fail "$2: a restart was started"
  fi
  [ "$(box_count)" = 0 ] || fail "$2: a message box appeared"
  expect_no_new_staging "$2" "$before"
}

echo "journey 1: notice, Yes, progress, completion, Yes"
scenario 0 3000
start_run ok
expect_page notice 60 "start"
echo "  notice painted $(( ($(date +%s%N) - t0) / 1000000 )) ms after the start"
if [ -n "$dpi" ]; then
  case "$PAGE_STATE" in *" dpi=$dpi") ;; *) fail "the programs run at another DPI than $dpi: $PAGE_STATE";; esac
fi
press Tab Return
expect_page updating 10 "after Yes"
expect_page completed 60 "after the flash"
[ "$(reflash_runs)" = 1 ] || fail "reflash tool started $(reflash_runs) times"
press Return
expect_page gone 30 "after Yes on the completion page"
finish_run ok "journey 1" yes

echo "journey 2: notice, No"
scenario 0 0
start_run no
expect_page notice 60 "start"
press Return
expect_page gone 30 "after No"
finish_run no "journey 2" no
[ -z "$(reflash_runs)" ] || fail "journey 2: the reflash tool was started"

echo "journey 3: a flash that fails twice"
scenario 1 1000
start_run fail
expect_page notice 60 "start"
press Tab Return
expect_page updating 10 "after Yes"
expect_page retry 60 "after the first failure"
[ "$(reflash_runs)" = 1 ] || fail "reflash tool started $(reflash_runs) times before the retry"
press Return
expect_page updating 10 "after OK on the retry page"
expect_page failed 60 "after the second failure"
[ "$(reflash_runs)" = 2 ] || fail "reflash tool started $(reflash_runs) times in all"
press Return
expect_page gone 30 "after OK on the failure page"
finish_run fail "journey 3" yes
echo "ok: three journeys through the window"
