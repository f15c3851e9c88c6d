#!/bin/bash
# The i686 tests: what customers run, under 32-bit Wine, on 64-bit Windows (a 64-bit prefix
# with 32-bit support: WOW64) and on 32-bit Windows (a 32-bit prefix). Each kind gets a fresh
# prefix, a wine session and an X screen of its own and runs the tests of the i686 tree labelled
# with it: the unit suites, one process each, and the whole runs of tapverk_sim.exe. Both
# prefixes are made at once before any test runs (each prefix's start-up is mostly one process
# at a time, so two of them share the processors well, and no timed test runs beside them);
# then, where 32-bit code runs directly, one ctest runs the tests of both kinds side by side, one
# test of each kind at a time (the tests' resource lock is their kind); in the emulated guest the
# kinds run one after the other, WOW64 first, each in its own session.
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
# Each kind's session, started in a subshell of its own kind: its X screen stays in
# TAPVERK_DISPLAY_<KIND>, which scripts/wine-env.sh makes the DISPLAY of every program of that
# kind; its X server's process id in xvfb[<kind>].
declare -A xvfb=()
kind_env() { export TAPVERK_WINDOWS_KIND=$1; source scripts/wine-env.sh; }
# A prefix or processor that a caller's Wine session left in the environment would win over
# each test's kind.
unset WINEPREFIX WINEARCH
start_session() {   # kind
  local display pid
  read -r display pid < <(kind_env "$1"; source scripts/wine-session.sh; wine_session_start
                          echo "$DISPLAY $TAPVERK_XVFB_PID")
  export "TAPVERK_DISPLAY_${1^^}=$display"
  xvfb[$1]=$pid
}
end_session() {   # kind: its server ends whatever its tests left running
  ( kind_env "$1"; "$WINESERVER" -k 2>/dev/null || true )
  kill "${xvfb[$1]}" 2>/dev/null || true
  unset "xvfb[$1]"
}
end_sessions() {
  local kind
  for kind in "${!xvfb[@]}"; do end_session "$kind"; done
}
trap end_sessions EXIT
run_tests() {   # jobs kind...: the tests of the given kinds, their sessions started and ended
  local jobs=$1 kind names label_re
  shift
  for kind in "$@"; do start_session "$kind"; done
  names=$(for kind in "$@"; do kind_name "$kind"; done | paste -sd' ')
  ci_phase_begin "i686 $names tests"
  label_re=$(IFS='|'; echo "^($*)\$")
  ctest --test-dir build/win32 -L "$label_re" -j"$jobs" --output-on-failure --timeout 1800 \
    --repeat until-pass:2 "${ctest_args[@]}" || rc=1
  ci_phase_end
  ci_skipped_rows build/win32
  ci_fault_tables build/win32
  end_sessions
}
ctest_args=("$@")
labels=()
for kind in $kinds; do
  if [ -n "${made[$kind]:-}" ]; then labels+=("$kind"); else echo "FAIL: no $kind prefix, its tests did not run"; fi
done
if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
  # Under emulation one kind after the other, each session ended (and whatever its tests left
  # running with it) before the next starts: the emulated processor is the limit, and a second
  # kind's tests or leftovers beside a whole run slowed it past its time limits.
  for kind in "${labels[@]}"; do run_tests 1 "$kind"; done
elif [ ${#labels[@]} -gt 0 ]; then
  run_tests "${#labels[@]}" "${labels[@]}"
fi
exit $rc
