#!/bin/bash
# The main job on a fresh machine: packages, build, a fresh Wine prefix, then one whole update
# run of tapverk_sim.exe (the updater on the simulated notebook) under Xvfb in Wine's virtual
# desktop: notice, Yes, progress, completion, Yes, restart. It prints each step, the requests
# that reached the simulated driver, the restart command that was issued (a recording
# "shutdown" in the prefix's system folder stands in for Windows' own) and where the
# screenshots of the pages are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
scripts/make-prefix.sh
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start

source tests/e2e/preconditions_lib.sh
pc_init "$PWD/build/win64"
trap 'pc_cleanup; wine_session_stop' EXIT
shots="$PWD/build/screenshots/run"
rm -rf "$shots"
mkdir -p "$shots"

cat <<TEXT

The simulated notebook:
  system interface driver 1.0.8.0 with session support, model QXTW5N12345J
  setup utility: Flat Pad enabled; battery pack fitted; AC adapter plugged in
  started normally (limited token under user account control), Windows 7 as Wine reports it
  vendor touchpad API: one touchpad, enabled, firmware build $BUILD_OLD_SQUIRROW_ID
  reflash tool: our substitute; it takes 4 seconds and sets the touchpad's build to $BUILD_NEW_SQUIRROW_ID

TEXT
set +e
PC_VERBOSE=1 PC_FLOW=happy PC_SHOTS="$shots" \
  pc_row "update run on the simulated notebook" 0 yes \
  "$PC_PASSED" "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=4000'
pc_report
rc=$?
set -e
echo
echo "Screenshots of the pages: $shots/1-notice.png, 2-progress.png, 3-completed.png"
exit $rc
