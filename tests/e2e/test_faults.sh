#!/bin/bash
# The fault run in CI: each call site that the whole update (with an earlier run's leftovers to
# remove), SquirrowInfo /Q and TapCheck reach fails once, at its first occurrence, in runs side
# by side (tests/e2e/faults_lib.sh); the table and its closing lines go to the test's log.
# scripts/faults.sh fails every occurrence and keeps its table in docs/faults.md.
set -euo pipefail
tree=$(cd "${1:?build tree}" && pwd)
source "$(dirname "$0")/faults_lib.sh"
# Under software emulation every process start takes seconds, and the run's three hundred runs
# of several processes each would take longer than the whole route may: the i686 fault run
# runs where 32-bit code runs directly (and on this route in scripts/faults.sh, given the time).
if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
  printf '| %s | fault run | SKIP |\n' "$TAPVERK_KIND_NAME"
  echo "|   -> not run: the emulated route; the i686 fault run runs where 32-bit code runs directly"
  exit 77
fi
fault_init "$tree"
trap fault_cleanup EXIT
trap 'exit 1' INT TERM
fault_table first
