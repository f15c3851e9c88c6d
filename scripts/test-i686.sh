#!/bin/bash
# The i686 tests: what customers run, under 32-bit Wine, first on 64-bit Windows (a 64-bit
# prefix with 32-bit support: WOW64), then on 32-bit Windows (a 32-bit prefix). Each kind gets
# a fresh prefix and a wine session of its own and runs the tests of the i686 tree labelled
# with it: the unit suites, one process each, and the whole runs of tapverk_sim.exe.
#
# Runs wherever 32-bit Wine runs: on this machine when its kernel executes 32-bit code, in the
# guest otherwise; scripts/run-i686.sh chooses and calls this. Needs the three trees built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ci-report.sh
rc=0
for kind in ${TAPVERK_I686_KINDS:-wow64 win32}; do
  name=$(case $kind in wow64) echo WOW64 ;; *) echo Win32 ;; esac)
  (
    export TAPVERK_WINDOWS_KIND=$kind
    unset WINEPREFIX
    ci_phase_begin "i686 $name prefix"
    scripts/make-prefix.sh
    source scripts/wine-session.sh
    trap wine_session_stop EXIT
    wine_session_start
    ci_phase_begin "i686 $name tests"
    r=0
    ctest --test-dir build/win32 -L "^$kind\$" --output-on-failure --timeout 1800 --repeat until-pass:2 || r=1
    ci_phase_end
    ci_skipped_rows build/win32
    exit $r
  ) || rc=1
done
exit $rc
