#!/bin/bash
# tapverk_sim.exe and TapCheck_sim.exe started together, a few rounds, on the notebook of the
# table's runs that reach the notice. Both stage into the user's temporary folder, the updater
# after removing what it judges an earlier run's leftovers, TapCheck without a mutex, so each may
# meet the other's folder while it is being made or filled. The updater starts a little later
# in each round than in the one before (TapCheck stages after its checks, the updater removes
# leftovers first), so that the rounds sweep its leftovers step across TapCheck's staging. Each
# round:
#   - the updater reaches the notice (no message, 135 least of all); No ends it with exit code 0;
#   - TapCheck's report ends with a verdict, its exit code is not 135, and no line says that
#     its firmware ID tool "could not be staged";
#   - nothing of either is left in the temporary folder, and no restart was started.
#
# Argument: the build tree (win64, or win32 for the i686 kinds). Needs a wine session
# (scripts/wine-session.sh) on the test prefix made by scripts/make-prefix.sh.
set -uo pipefail
tree=$(cd "${1:?build tree}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/preconditions_lib.sh"

pc_init "$tree" || exit 1
TC_SIM="$tree/checktool/TapCheck_sim.exe"
[ -f "$TC_SIM" ] || { echo "FAIL: $TC_SIM not built"; exit 1; }
trap pc_cleanup EXIT
trap 'exit 1' INT TERM
# The updater's start, after TapCheck's, grows by STEP_MS from round to round. In the emulated
# guest every program start costs seconds: half the rounds, twice the step, over the same span.
if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
  ROUNDS=3
  STEP_MS=400
else
  ROUNDS=6
  STEP_MS=200
fi

# Starts a program of ours on its own simulated notebook in folder $1; its exit code lands in
# $1/rc, its console output in $1/out.txt.
start_in() {   # folder program
  pc_write_scenario "$1/scenario.ini" "$PC_TOUCHPAD" "$1/driver.txt" "$1/velt.log"
  ( cd "$1" && env TAPVERK_SIM_NOTEBOOK="$(winpath "$1/scenario.ini")" VELTSIM_SCENARIO="$(winpath "$1/scenario.ini")" \
      TAPVERK_TEST_RECORD="$(winpath "$1/restart.txt")" timeout 300 "$WINE" "$2" </dev/null >"$1/out.txt" 2>/dev/null
    echo $? >"$1/rc" ) &
}

rows=()
failed=0
for round in $(seq 1 $ROUNDS); do
  w="$PC_WORK/round$round"
  mkdir -p "$w/updater" "$w/tapcheck"
  problems=()
  before=$(staging_entries "$PC_TEMP")
  start_in "$w/tapcheck" "$TC_SIM"
  sleep "$(printf '%d.%03d' $(( (round - 1) * STEP_MS / 1000 )) $(( (round - 1) * STEP_MS % 1000 )))"
  start_in "$w/updater" "$PC_SIM_EXE"

  if pc_probe page notice 120000 >/dev/null; then
    pc_probe click no >/dev/null
  elif pc_probe msgbox "$(winpath "$w/msg.txt")" 1000 >/dev/null; then
    problems+=("the updater showed a message instead of the notice: $(sed -n '2,$p' "$w/msg.txt" | tr '\n' ' ')")
  else
    problems+=("the updater showed neither the notice nor a message")
  fi
  wait_for_file "$w/updater/rc" 60 || problems+=("the updater did not end after No")
  wait_for_file "$w/tapcheck/rc" 300 || problems+=("TapCheck did not end")
  wait
  urc=$(cat "$w/updater/rc" 2>/dev/null)
  trc=$(cat "$w/tapcheck/rc" 2>/dev/null)
  report=$(sed '1s/^\xEF\xBB\xBF//' "$w/tapcheck/out.txt" | tr -d '\r')
  firmware=$(grep '^firmware ' <<<"$report" || true)
  verdict=$(grep '^verdict ' <<<"$report" || true)

  [ "$urc" = 0 ] || problems+=("the updater's exit code $urc, expected 0")
  [ -n "$trc" ] && [ "$trc" != 135 ] || problems+=("TapCheck's exit code '$trc'")
  [ -n "$verdict" ] || problems+=("TapCheck's report has no verdict")
  ! grep -q 'could not be staged' <<<"$report" || problems+=("TapCheck: $firmware")
  left=$(comm -13 <(echo "$before") <(staging_entries "$PC_TEMP") | grep . || true)
  [ -z "$left" ] || problems+=("left in the temporary folder: $(tr '\n' ' ' <<<"$left")")
  for f in "$w"/*/restart.txt; do [ ! -e "$f" ] || problems+=("a restart was started"); done

  result=ok
  if [ ${#problems[@]} -gt 0 ]; then
    result=FAIL
    failed=1
  fi
  rows+=("$(printf '| %-10s | %5d | %-7s | %-8s | %-4s | %s' "$TAPVERK_KIND_NAME" "$round" "$urc" "$trc" "$result" "$(sed "s/^verdict *| //" <<<"$verdict")")")
  for p in "${problems[@]}"; do rows+=("|   -> $p"); done
done

echo
printf '| %-10s | %5s | %-7s | %-8s | %-4s | %s\n' processor round tapverk TapCheck "" "TapCheck's verdict (the updater started $STEP_MS ms later each round)"
printf '%s\n' "${rows[@]}"
[ "$failed" = 0 ] || { echo "FAIL: a start of ours was hindered by the other"; exit 1; }
echo "ok: $ROUNDS rounds of the updater and TapCheck started together"
