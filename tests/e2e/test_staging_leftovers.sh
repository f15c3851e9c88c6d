#!/bin/bash
# Whole runs of tapverk_sim.exe on a limited token (a normal start under user account control),
# which Windows lets register no deletion at restart: what a killed run leaves in the user's
# temporary folder stays there until a later run of ours removes it, and while a reflash tool
# of ours still runs from it no run of ours touches the touchpad. In this order:
#   1. a run killed while its reflash tool writes (a session ended from outside during the
#      flash): its staging folder stays, the tool runs on, nothing was registered;
#   2. beside it, a look-alike (a folder named like ours that holds our three file names and a
#      foreign file) and a folder of ours whose tool file another program merely holds open, as
#      a virus scanner may (no process runs from it);
#   3. TapCheck_sim.exe meanwhile: no driver request, no vendor call, nothing staged; it says
#      that an update runs and its verdict is 148; it lists the two leftovers of ours, the one
#      whose tool runs marked so, not the look-alike;
#   4. a second start meanwhile: 148, with no driver request, no vendor call, no staging folder
#      and no second tool; nothing in the temporary folder changed;
#   5. the tool ended, the next start removes its folder, an old empty folder and an old
#      zero-byte file of our name, and reaches the notice (the folder held open does not block
#      it, and stays whole); TapCheck, started while that run shows
#      its notice, touches nothing either and says the updater runs; the run is killed there;
#   6. a run refused before staging (Run as administrator, 145) has removed the folder of row 5
#      all the same;
#   7. another run killed at the notice leaves its folder;
#   8. a normal run (notice, No): the folder of row 7 is gone, and so is its own; the look-alike
#      and the folder held open are as they were, file for file;
#   9. the twin with the short wait for the tool, whose tool outlasts the update time-out and is
#      given up on: the program ends, the tool runs on (the folder no longer held open is
#      removed first); a second start then shows 148 as in 4, and TapCheck says so as in 3.
# Each row also checks what every row of the whole-run table checks (preconditions_lib.sh).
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
HOLDER="$tree/tests/win/e2e_tools/file_holder.exe"
SHORT_WAIT_EXE="$tree/updater/tapverk_sim_short_wait.exe"
for f in "$HOLDER" "$SHORT_WAIT_EXE"; do
  [ -f "$f" ] || { echo "FAIL: $f not built"; exit 1; }
done
TOOL="VeltReflash_$TAPVERK_TOOLS_ARCH.exe"
running_folder=""
running_ini="$PC_WORK/row1/scenario.ini"   # the scenario of the run whose tool runs
lookalike=""
held_folder=""
holder=""
killed_folders=()   # what a failing run may not have removed
end_leftover_rows() {
  "$WINE" taskkill /f /im "$TOOL" </dev/null >/dev/null 2>&1 || true
  rm -f "$PC_WORK/held.flag"
  [ -n "$holder" ] && { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
  local d
  for d in "$running_folder" "$lookalike" "$held_folder" "${killed_folders[@]}"; do
    [ -n "$d" ] || continue
    for _ in $(seq 1 50); do rm -rf "${PC_TEMP:?}/$d" 2>/dev/null && [ ! -e "$PC_TEMP/$d" ] && break; sleep 0.1; done
  done
  pc_cleanup
}
trap end_leftover_rows EXIT
trap 'exit 1' INT TERM
export PC_VERBOSE=1

# A problem of the script's own checks, as a line under the row it belongs to.
row_problem() {   # text
  PC_ROWS+=("|   -> $1")
  PC_FAILED=1
  echo "  FAIL: $1"
}

# A folder's files with their sizes and times, to see that nothing in it changed.
folder_state() {   # name
  (cd "$PC_TEMP/$1" 2>/dev/null && find . -printf '%P %s %T@\n' | sort)
}

tool_runs() { tr -d '\r' <"$running_ini" 2>/dev/null | grep -q '^ended=' && return 1; return 0; }
tool_starts() { tr -d '\r' <"$running_ini" 2>/dev/null | sed -n 's/^runs=//p'; }

# The updater's text of a message, on one line as TapCheck's report gives it.
tc_text() { message_text "$1" | tr '\n' ' ' | tr -s ' '; }

# TapCheck_sim.exe while an update runs: only its update line, its leftovers line and its
# verdict (no device line), the verdict and exit code those of the updater's second start (1: it
# would end without a word), no driver request, no vendor call, the temporary folder unchanged.
# With names after the update line's reading: the leftovers line lists exactly those.
tapcheck_row() {   # name, verdict id or 1, the update line's reading, leftovers...
  local name=$1 want=$2 want_read=$3 problems=() line result read rc report
  shift 3
  PC_N=$((PC_N + 1))
  local w="$PC_WORK/tc$PC_N"
  mkdir -p "$w"
  pc_write_scenario "$w/scenario.ini" "$PC_TOUCHPAD" "$w/driver.txt" "$w/velt.log"
  local before
  before=$(staging_entries "$PC_TEMP")
  ( cd "$w" && exec env TAPVERK_SIM_NOTEBOOK="$(winpath "$w/scenario.ini")" VELTSIM_SCENARIO="$(winpath "$w/scenario.ini")" \
      timeout 300 "$WINE" "$TC_SIM" ) </dev/null >"$w/report.txt" 2>/dev/null
  rc=$?
  report=$(sed '1s/^\xEF\xBB\xBF//' "$w/report.txt" | tr -d '\r')
  pc_say "TapCheck ($name): $(tr '\n' '/' <<<"$report")"
  [ "$rc" = "$want" ] || problems+=("TapCheck exit code $rc, expected $want")
  [ "$(cut -d'|' -f1 <<<"$report" | sed 's/ *$//' | paste -sd' ')" = "update leftovers verdict" ] ||
    problems+=("report lines [$(cut -d'|' -f1 <<<"$report" | sed 's/ *$//' | paste -sd,)], expected update, leftovers, verdict")
  line=$(grep '^update ' <<<"$report" || true)
  IFS='|' read -r _ result read <<<"$line"
  result=${result# }; result=${result% }; read=${read# }
  if [ "$want" = 3 ]; then
    [[ $result == none:* ]] || problems+=("update line '$result', expected that the updater would end without a word")
  else
    [ "$result" = "$want $(tc_text "$want")" ] || problems+=("update line '$result', expected $want $(tc_text "$want")")
  fi
  [ "$read" = "$want_read" ] || problems+=("update line read '$read', expected '$want_read'")
  if [ $# -gt 0 ]; then
    line=$(grep '^leftovers ' <<<"$report" || true)
    IFS='|' read -r _ result read <<<"$line"
    read=${read# }
    [ "$(sed 's/, /\n/g' <<<"$read" | sort)" = "$(printf '%s\n' "$@" | sort)" ] ||
      problems+=("leftovers listed [$read], expected [$(paste -sd';' < <(printf '%s\n' "$@"))]")
  fi
  [ ! -s "$w/driver.txt" ] || problems+=("driver requests: $(tr -d '\r' <"$w/driver.txt" | paste -sd'|')")
  [ ! -s "$w/velt.log" ] || problems+=("vendor calls: $(tr -d '\r' <"$w/velt.log" | head -3 | paste -sd'|')")
  [ "$(staging_entries "$PC_TEMP")" = "$before" ] || problems+=("TapCheck changed the temporary folder")
  local verdict=ok p
  [ ${#problems[@]} -eq 0 ] || { verdict=FAIL; PC_FAILED=1; }
  PC_ROWS+=("$(printf '| %-10s | %-34s | %-8s | %-6s | %-6s | %-4s | %s' "$TAPVERK_KIND_NAME" "$name" "$want" "$rc" "no" "$verdict" "(TapCheck) $(grep '^update ' <<<"$report")")")
  for p in "${problems[@]}"; do PC_ROWS+=("|   -> $p"); echo "  FAIL: $p"; done
}
tapcheck_beside_updater() {
  tapcheck_row "TapCheck beside the updater's notice" 3 "tapverk runs in this session"
}

# A second start beside the running tool: 148 before the driver, the vendor API or staging,
# and the tool's folder as it was; no second tool.
second_start() {   # name
  local state starts
  state=$(folder_state "$running_folder")
  starts=$(tool_starts)
  pc_row "$1" 148 no "" "$PC_TOUCHPAD"
  [ ! -s "$PC_WORK/row$PC_N/velt.log" ] ||
    row_problem "vendor calls: $(tr -d '\r' <"$PC_WORK/row$PC_N/velt.log" | head -3 | paste -sd'|')"
  [ "$(folder_state "$running_folder")" = "$state" ] || row_problem "the running tool's folder changed"
  [ "$(tool_starts)" = "$starts" ] || row_problem "the reflash tool was started again"
}

# Ends the running tool from outside and waits until its process is gone.
end_tool() {
  "$WINE" taskkill /f /im "$TOOL" </dev/null >/dev/null 2>&1
  local i
  for i in $(seq 1 100); do pgrep -f "$running_folder.$TOOL" >/dev/null || return 0; sleep 0.1; done
  row_problem "the reflash tool could not be ended"
}

# A killed run passed every check, and its driver session was never ended.
killed_record="$PC_HS|GET_MODEL|$PC_FP|$PC_B0"

# 1. The session ended from outside while the tool writes: the flash outlasts the rows until
# row 5 ends it.
PC_FLOW=killed-flashing \
pc_row "killed during the flash"              0 yes "$killed_record" "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=900000'
running_folder=$PC_LEFT
if [ -z "$running_folder" ] || ! tool_runs; then
  row_problem "no folder with a running reflash tool to go on with"
  pc_report
  exit 1
fi
running_state=$(folder_state "$running_folder")
pc_say "left with its tool running: $running_folder: $(tr '\n' ' ' <<<"$running_state")"

# 2. A look-alike, under a name that GetTempFileNameW could have made for us, and a folder of
# ours whose tool file is held open by another program.
for n in A1A1 B2B2 C3C3; do [ -e "$PC_TEMP/FWU$n.tmp" ] || { lookalike=FWU$n.tmp; break; }; done
mkdir "$PC_TEMP/$lookalike"
for f in "$BUILD_IMAGE_NAME" SquirrowInfo.exe "$TOOL" notes.txt; do
  printf 'not the updater%s\r\n' "'s" >"$PC_TEMP/$lookalike/$f"
done
lookalike_state=$(folder_state "$lookalike")
for n in D4D4 E5E5 F6F6; do [ -e "$PC_TEMP/FWU$n.tmp" ] || { held_folder=FWU$n.tmp; break; }; done
mkdir "$PC_TEMP/$held_folder"
cp "$(ls "$PC_TEMP/$running_folder"/* | head -1)" "$PC_TEMP/$held_folder/$BUILD_IMAGE_NAME"
cp "$PC_TEMP/$running_folder/$TOOL" "$PC_TEMP/$held_folder/$TOOL"
rm -f "$PC_WORK/held.flag"
"$WINE" "$HOLDER" "$(winpath "$PC_TEMP/$held_folder/$TOOL")" "$(winpath "$PC_WORK/held.flag")" </dev/null >/dev/null 2>&1 &
holder=$!
wait_for_file "$PC_WORK/held.flag" 60 || row_problem "the file holder did not start"
held_state=$(folder_state "$held_folder")

# 3. TapCheck beside the running tool.
tapcheck_row "TapCheck beside the running tool" 148 "a reflash tool of an earlier run still runs from $running_folder" \
  "$running_folder (its reflash tool still runs)" "$held_folder"

# 4. A second start beside it.
second_start "second start beside the running tool"

# 5. The tool ends; the next start removes its folder and reaches the notice, and with it an old
# empty folder and an old zero-byte file of our name (what a run that failed between its unique
# name and its folder leaves). TapCheck beside it.
end_tool
for n in 7A7A 8B8B 9C9C; do [ -e "$PC_TEMP/FWU$n.tmp" ] || { empty_folder=FWU$n.tmp; break; }; done
for n in AD0D BE0E CF0F; do [ -e "$PC_TEMP/FWU$n.tmp" ] || { empty_file=FWU$n.tmp; break; }; done
mkdir "$PC_TEMP/$empty_folder"
: >"$PC_TEMP/$empty_file"
touch -d '-5 minutes' "$PC_TEMP/$empty_folder" "$PC_TEMP/$empty_file"
killed_folders+=("$empty_folder" "$empty_file")
PC_FLOW=killed PC_GONE="$running_folder $empty_folder $empty_file" PC_AT_NOTICE=tapcheck_beside_updater \
pc_row "tool ended: next run, killed at the notice" 0 yes "$killed_record" "$PC_TOUCHPAD"
killed_folder=$PC_LEFT
killed_folders+=("$killed_folder")
running_folder=""
[ "$(folder_state "$held_folder")" = "$held_state" ] ||
  row_problem "the folder whose tool file is held open changed: $(folder_state "$held_folder" | tr '\n' ' ')"

# 6. The removal comes before the checks, whatever they decide.
PC_GONE=$killed_folder \
pc_row "next run refused: elevated token"     145 no "$PC_HS|GET_MODEL|$PC_END" "$PC_TOUCHPAD"$'\n[token]\nelevation=2'

# 7, 8. Killed once more, then a normal run removes what the killed one left, and only that.
PC_FLOW=killed \
pc_row "killed at the notice again"           0 yes "$killed_record" "$PC_TOUCHPAD"
killed_folder=$PC_LEFT
killed_folders+=("$killed_folder")
PC_FLOW=notice-no PC_GONE=$killed_folder \
pc_row "next run, limited token"              0 yes "$PC_PASSED" "$PC_TOUCHPAD"
[ "$(folder_state "$lookalike")" = "$lookalike_state" ] ||
  row_problem "the look-alike changed: $(folder_state "$lookalike" | tr '\n' ' ')"
[ "$(folder_state "$held_folder")" = "$held_state" ] ||
  row_problem "the folder whose tool file is held open changed: $(folder_state "$held_folder" | tr '\n' ' ')"
rm -f "$PC_WORK/held.flag"
wait "$holder" 2>/dev/null
holder=""

# 9. A tool that outlasted the update time-out, given up on by the twin with the short wait.
PC_FLOW=given-up PC_EXE=$SHORT_WAIT_EXE PC_GONE=$held_folder \
pc_row "tool given up on after the time-out"  0 yes "$PC_PASSED" "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=900000'
running_folder=$PC_LEFT
running_ini="$PC_WORK/row$PC_N/scenario.ini"
if [ -z "$running_folder" ] || ! tool_runs; then
  row_problem "no folder with a running reflash tool after the given-up run"
else
  running_state=$(folder_state "$running_folder")
  second_start "second start beside the tool given up on"
  tapcheck_row "TapCheck beside the tool given up on" 148 \
    "a reflash tool of an earlier run still runs from $running_folder" "$running_folder (its reflash tool still runs)"
  tool_runs || row_problem "the reflash tool ended before the last row (its flash too short for this machine)"
fi

pc_report
