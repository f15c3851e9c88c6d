#!/bin/bash
# Runs the i686 tests (scripts/test-i686.sh) by the route this machine allows
# (scripts/i686-route.sh): on the host with Debian's 32-bit Wine installed beside the 64-bit one,
# or in the emulated guest (scripts/guest/run.sh), whose prefixes live on its own disk.
# TAPVERK_I686_ROUTE=emulated forces the guest. Needs the three trees built. Arguments go to
# ctest (scripts/test-i686.sh), e.g. -R machine_faults.
set -euo pipefail
cd "$(dirname "$0")/.."
route=$(scripts/i686-route.sh)
echo "== i686 route: $route"
start=$(date +%s)
rc=0
if [ "$route" = direct ]; then
  scripts/deps.sh wine32
  scripts/test-i686.sh "$@" || rc=$?
else
  scripts/guest/run.sh --env TAPVERK_I686_KINDS="${TAPVERK_I686_KINDS:-wow64 win32}" -- \
    bash -c 'TAPVERK_WINE_DIR=$TAPVERK_GUEST_SCRATCH exec scripts/test-i686.sh "$@"' test-i686 "$@" || rc=$?
fi
echo "== i686 route $route took $(( $(date +%s) - start )) s"
exit $rc
