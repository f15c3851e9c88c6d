#!/bin/bash
# Everything from a fresh machine: packages, the three builds, a fresh Wine prefix, then every
# test (host with sanitizers, x86_64 under wine64, static checks of both processors' binaries,
# whole runs under Xvfb), then the i686 tests under 32-bit Wine on 64-bit and on 32-bit Windows,
# by the route this machine allows (scripts/run-i686.sh; TAPVERK_I686_ROUTE=emulated forces the
# emulated guest). Prints each phase's time and, at the end, a table of the phases and the rows
# of the whole-run tables that did not run. Exits non-zero when any test fails.
# On the emulated route the guest's run starts as soon as the trees are built and goes on beside
# the host's tests, which yield to it: the guest is emulated processor work and the run's
# longest path, while the host's tests mostly wait on windows, timers and Wine's start-ups.
# The builds come first and alone: they too keep both processors busy, and beside them the
# guest slows down more than they gain.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
source scripts/ci-report.sh
mkdir -p build
ci_clear_records
ci_phase_begin packages
scripts/deps.sh
# The emulated guest's image (several minutes, mostly downloads and unpacking) is made while
# the trees build; the i686 run waits for it through the image's lock.
guest_log=""
if [ "$(scripts/i686-route.sh)" = emulated ]; then
  guest_log=build/guest-image.log
  scripts/guest/run.sh --image-only >"$guest_log" 2>&1 &
fi
ci_phase_begin builds
scripts/build.sh
ci_phase_end
i686_pid=""
if [ -n "$guest_log" ]; then
  i686_log=build/i686.log
  i686_start=$(date +%s)
  echo "== i686 in the emulated guest, beside the host's tests (its output: $i686_log, shown at its end)"
  scripts/run-i686.sh >"$i686_log" 2>&1 &
  i686_pid=$!
  # What this shell starts from here on yields to the guest.
  renice -n 10 -p $$ >/dev/null || true
fi
ci_phase_begin prefix
scripts/make-prefix.sh
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start 2
rc=0
ci_phase_begin "host tests"
ctest --test-dir build/host --output-on-failure -j"$(nproc)" || rc=1
ci_skipped_rows build/host
# A test that fails is run once more: under load a Wine process now and then dies while
# starting, before the test runs at all. A real fault fails both times.
ci_phase_begin "x86_64 tests"
# Four at a time: the tests mostly wait on windows, timers and Wine's start-ups; at most two of
# them are whole runs, each on a desktop of its own.
ctest --test-dir build/win64 --output-on-failure -j4 --timeout 600 --repeat until-pass:2 || rc=1
ci_skipped_rows build/win64
ci_fault_tables build/win64
wine_session_stop
trap - EXIT
ci_phase_end
if [ -n "$i686_pid" ]; then
  ci_phase_begin "i686 (rest, after the host's)"
  wait "$i686_pid" || rc=1
  ci_phase_end
  ci_take_guest_records
  cat "$guest_log" "$i686_log"
  ci_phase_record "i686 (all, in the guest)" "$(( $(date +%s) - i686_start ))" -
else
  ci_phase_begin "i686 (all)"
  scripts/run-i686.sh || rc=1
  ci_phase_end
fi
ci_child_cpu
ci_phase_record total "$(( $(date +%s) - start ))" "$ci_cpu"
ci_report
exit $rc
