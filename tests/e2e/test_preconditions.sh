#!/bin/bash
# Whole runs of tapverk_sim.exe under Xvfb, one per outcome of the checks before staging, plus
# the version pre-check, the happy path to the restart, the same started from a downloads folder
# full of planted files (no plant may run) and the touchpad-not-listed path. Each row checks:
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
# <tree>/screenshots/preconditions-<kind>/ (the i686 kinds run side by side).
set -uo pipefail
tree=$(cd "${1:?win64 build tree}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/preconditions_lib.sh"

pc_init "$tree" || exit 1
undo_table_changes() {
  pc_cleanup
  pc_plain_prefix_remove
}
trap undo_table_changes EXIT
trap 'exit 1' INT TERM
export PC_VERBOSE=1

shot_dir="$tree/screenshots/preconditions-${TAPVERK_WINDOWS_KIND:-win64}"
rm -rf "$shot_dir"
mkdir -p "$shot_dir"

# On 32-bit Windows only the rows whose path depends on the system's processor run again: the
# vendor library found by name in the system folder, the x86 tools staged and started, the
# restart through the system's cmd.exe, the shipped build. The refusals before staging take the
# same path on every kind and run on WOW64 and on x86_64. PC_ONLY (a pattern of row names)
# picks rows by hand.
if [ "${TAPVERK_WINDOWS_KIND:-}" = win32 ] && [ -z "${PC_ONLY:-}" ]; then
  PC_ONLY="$PC_PROCESSOR_ROWS|^shipped tapverk.exe, plain prefix\$"
fi

PC_SHOT_DIR=$shot_dir pc_table pc_row

# The shipped build in a plain Wine prefix: no driver, no vendor library, nothing of ours.
pc_plain_prefix
PC_PREFIX="$PC_PLAIN_ROOT/prefix" PC_EXE="$tree/updater/tapverk.exe" PC_NO_SCENARIO=1 \
pc_row "shipped tapverk.exe, plain prefix" 133 no "-"                            ""
pc_plain_prefix_remove

pc_report
