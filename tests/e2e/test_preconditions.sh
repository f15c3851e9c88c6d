#!/bin/bash
# Whole runs of tapverk_sim.exe under Xvfb, one per outcome of the checks before staging, plus
# the version pre-check, the happy path to the restart and the touchpad-not-listed path. Each
# row checks:
#   - the message read back from the message box (caption and text), or that none was shown;
#   - for a refusal before staging, that nothing was staged (no staging folder appeared, no
#     delete-at-restart registration was added, the firmware ID tool never ran); for a run that
#     staged, that it did;
#   - that the staging folder is gone afterwards;
#   - the requests that reached the simulated driver, in order, from its record.
# Then the shipped x86_64 tapverk.exe, which talks to the real driver, in a plain Wine prefix
# of its own where there is none: message 133, nothing staged.
#
# Argument: the win64 build tree. Needs a wine session (scripts/wine-session.sh) on the test
# prefix made by scripts/make-prefix.sh. Screenshots of the happy path's pages go to
# <tree>/screenshots/preconditions/.
set -uo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/preconditions_lib.sh"

pc_init "$tree" || exit 1
plain_root=""
undo_table_changes() {
  pc_cleanup
  if [ -n "$plain_root" ]; then
    WINEPREFIX="$plain_root/prefix" "$WINESERVER" -k 2>/dev/null
    rm -rf "$plain_root"
  fi
}
trap undo_table_changes EXIT
trap 'exit 1' INT TERM
export PC_VERBOSE=1

shot_dir="$tree/screenshots/preconditions"
rm -rf "$shot_dir"
mkdir -p "$shot_dir"

# On 32-bit Windows only the rows whose path depends on the system's processor run again: the
# vendor library found by name in the system folder, the x86 tools staged and started, the
# restart through the system's cmd.exe, the shipped build. The refusals before staging take the
# same path on every kind and run on WOW64 and on x86_64. PC_ONLY (a pattern of row names)
# picks rows by hand.
if [ "${TAPVERK_WINDOWS_KIND:-}" = win32 ] && [ -z "${PC_ONLY:-}" ]; then
  PC_ONLY='^(no vendor library|other firmware build|happy path to restart|touchpad not listed, tool hangs|shipped tapverk.exe, plain prefix)$'
fi

#      name                    message  staged  driver record (| between lines)          scenario
pc_row "no device interface"    133 no  ""                                       $'[driver]\npresent=0'
pc_row "failed handshake"       133 no  "SESSION probe|SESSION Ini1|SESSION Ini2 ok|SESSION Ini3 bad-confirm|$PC_END" \
                                                                                 $'[driver]\nbad_confirm=1'
pc_row "driver 1.0.7"           136 no  ""                                       $'[driver]\nversion=1.0.7.0'
pc_row "model QXTW3"            136 no  "$PC_HS|GET_MODEL|$PC_END"               $'[driver]\nmodel=QXTW3N12345J'
pc_row "model in lower case"    136 no  "$PC_HS|GET_MODEL|$PC_END"               $'[driver]\nmodel=qxtw5n12345j'
PC_WINE_VERSION=vista \
pc_row "Windows Vista"          137 no  "$PC_HS|GET_MODEL|$PC_END"               "$PC_TOUCHPAD"
pc_row "elevated token"         145 no  "$PC_HS|GET_MODEL|$PC_END"               $'[token]\nelevation=2'
pc_row "flat pad off"           138 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[driver]\nflatpad_values=0,0,0,0'
PC_NO_VENDOR_LIBRARY=1 \
pc_row "no vendor library"      139 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        "$PC_TOUCHPAD"
pc_row "SMBus driver disabled"  143 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[device0]\nsmbus=1'
pc_row "touchpad switched off"  140 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[device0]\ndisabled=1'
pc_row "no battery"             142 no  "$PC_HS|GET_MODEL|$PC_FP|CAPSULE 0x42/0x02 idx=0 status=1 seq=1|CAPSULE 0x42/0x02 idx=1 status=1 seq=2|$PC_END" \
                                                                                 "$PC_TOUCHPAD"$'\n[driver]\nbattery0=1\nbattery1=1'
pc_row "on battery"             134 no  "$PC_PASSED"                             "$PC_TOUCHPAD"$'\n[power]\nac=0'
pc_row "other firmware build"   141 yes "$PC_PASSED"                             $'[device0]\nbuild=0x0ABC0312'
# The flash takes a few seconds, so that the progress page can be seen.
PC_FLOW=happy PC_SHOTS="$shot_dir" \
pc_row "happy path to restart"  0   yes "$PC_PASSED"                             "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=4000'
PC_FLOW=notice-no PC_SLOW_INFOTOOL=1 \
pc_row "touchpad not listed, tool hangs" 0 yes "$PC_PASSED"                      $'[api]\ndevices=0'

# The shipped build in a plain Wine prefix: no driver, no vendor library, nothing of ours.
plain_root=$(mktemp -d)
plain_prefix() { WINEPREFIX="$plain_root/prefix" "$@"; }
plain_prefix "$WINE" wineboot -i </dev/null >/dev/null 2>&1
plain_prefix "$WINESERVER" -w
PC_PREFIX="$plain_root/prefix" PC_EXE="$tree/updater/tapverk.exe" PC_NO_SCENARIO=1 \
pc_row "shipped tapverk.exe, plain prefix" 133 no "-"                            ""
plain_prefix "$WINESERVER" -k 2>/dev/null
rm -rf "$plain_root"
plain_root=""

pc_report
