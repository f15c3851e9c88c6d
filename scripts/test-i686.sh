#!/bin/bash
# The i686 tests: what customers run, under 32-bit Wine, on 64-bit Windows (a 64-bit prefix
# with 32-bit support: WOW64) and on 32-bit Windows (a 32-bit prefix). Each kind gets a fresh
# prefix and a wine session of its own and runs the tests of the i686 tree labelled with it:
# the unit suites, one process each, and the whole runs of tapverk_sim.exe. Both prefixes are
# made at once before any test runs (each prefix's start-up is mostly one process at a time, so
# two of them share the processors well, and no timed test runs beside them); then the kinds'
# tests run one after the other, WOW64 first.
#
# Runs wherever 32-bit Wine runs: on this machine when its kernel executes 32-bit code, in the
# guest otherwise; scripts/run-i686.sh chooses and calls this. Needs the three trees built.
# Arguments go to ctest: scripts/run-i686.sh -R machine_faults runs the machine-fault tables only.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ci-report.sh
kinds=${TAPVERK_I686_KINDS:-wow64 win32}
kind_name() { case $1 in wow64) echo WOW64 ;; *) echo Win32 ;; esac; }
rc=0
ci_phase_begin "i686 prefixes ($kinds)"
declare -A maker=() made=()
for kind in $kinds; do
  (
    export TAPVERK_WINDOWS_KIND=$kind
    unset WINEPREFIX
    start=$(date +%s)
    scripts/make-prefix.sh
    echo "   $kind prefix made in $(( $(date +%s) - start )) s"
  ) > "build/i686-prefix-$kind.log" 2>&1 &
  maker[$kind]=$!
done
for kind in $kinds; do
  if wait "${maker[$kind]}"; then made[$kind]=yes; else rc=1; fi
  cat "build/i686-prefix-$kind.log"
  rm -f "build/i686-prefix-$kind.log"
done
ci_phase_end
for kind in $kinds; do
  if [ -z "${made[$kind]:-}" ]; then
    echo "FAIL: no $kind prefix, its tests did not run"
    continue
  fi
  (
    export TAPVERK_WINDOWS_KIND=$kind
    unset WINEPREFIX
    source scripts/wine-session.sh
    trap wine_session_stop EXIT
    ci_phase_begin "i686 $(kind_name "$kind") tests"
    wine_session_start
    r=0
    ctest --test-dir build/win32 -L "^$kind\$" --output-on-failure --timeout 1800 --repeat until-pass:2 "$@" || r=1
    ci_phase_end
    ci_skipped_rows build/win32
    exit $r
  ) || rc=1
done
exit $rc
