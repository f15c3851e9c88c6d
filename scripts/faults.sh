#!/bin/bash
# The fault run of every occurrence: as CI's (tests/e2e/test_faults.sh), but each call site
# fails at each of its occurrences in turn (up to FAULT_MAX_OCCURRENCE, default 32), not only at
# its first. Builds nothing: run scripts/build.sh first (and scripts/make-prefix.sh for the
# kind). Writes the table to docs/faults.md, the page that keeps the last one.
#
#   scripts/faults.sh [win64|wow64]      (default win64; FAULT_LANES lanes side by side, default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TAPVERK_WINDOWS_KIND=${1:-win64}
case $TAPVERK_WINDOWS_KIND in
  win64) tree=$root/build/win64 ;;
  wow64) tree=$root/build/win32 ;;
  *) echo "usage: $0 [win64|wow64]" >&2; exit 2 ;;
esac
source "$root/tests/e2e/faults_lib.sh"
fault_init "$tree"
trap fault_cleanup EXIT
trap 'exit 1' INT TERM
start=$SECONDS
rc=0
fault_table every >"$FT_WORK/table.md" || rc=$?
{
  echo "# The last fault run of every occurrence"
  echo
  echo "\`scripts/faults.sh $TAPVERK_WINDOWS_KIND\` of $(git -C "$root" log -1 --format='%h, %cs'), $FAULT_LANES lanes, $((SECONDS - start)) s"
  echo "(\`tests/e2e/faults_lib.sh\` says what a verdict checks; CI's run fails each site at its first occurrence)."
  echo
  cat "$FT_WORK/table.md"
} >"$root/docs/faults.md"
tail -n 4 "$FT_WORK/table.md"
exit $rc
