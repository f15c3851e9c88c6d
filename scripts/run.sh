#!/bin/bash
# The main job on a fresh machine: packages, build, a fresh Wine prefix, then the firmware ID
# tool on the simulated touchpad, printing its answer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
scripts/make-prefix.sh
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start
scenario="$PWD/build/run-scenario.ini"
cat > "$scenario" <<'INI'
[devices]
count=1
[device0]
build=0x076D071A
INI
export VELTSIM_SCENARIO="Z:${scenario//\//\\}"
echo "Simulated touchpad: one device, firmware build 1734509"
set +e
"$WINE64" build/win64/infotool/SquirrowInfo.exe /Q
rc=$?
set -e
echo
echo "SquirrowInfo.exe /Q exited with $rc"
