#!/bin/bash
# Whole runs of tapverk_sim.exe on a limited token (a normal start under user account control),
# which Windows lets register no deletion at restart: what a killed run leaves in the user's
# temporary folder stays there until a later run of ours removes it. In this order:
#   1. a run killed while its reflash tool writes (a session ended from outside during the
#      flash): its staging folder stays, the tool runs on, nothing was registered;
#   2. beside it, a look-alike: a folder named like ours that holds our three file names and a
#      foreign file;
#   3. a run killed at the notice: it leaves its own folder, and it has removed neither the
#      folder whose tool still runs nor the look-alike;
#   4. TapCheck_sim.exe lists exactly the two leftovers of ours, the one whose tool still runs
#      marked so, not the look-alike; its verdict is the notice's, and it removed nothing;
#   5. a run refused before staging (Run as administrator, 145) has removed the folder of row 3
#      all the same;
#   6. another run killed at the notice leaves its folder;
#   7. a normal run (notice, No): the folder of row 6 is gone, and so is its own; the running
#      tool's folder and the look-alike are as they were, file for file.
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
TOOL="VeltReflash_$TAPVERK_TOOLS_ARCH.exe"
running_folder=""
lookalike=""
killed_folders=()   # what a failing run may not have removed
end_leftover_rows() {
  "$WINE" taskkill /f /im "$TOOL" </dev/null >/dev/null 2>&1 || true
  local d
  for d in "$running_folder" "$lookalike" "${killed_folders[@]}"; do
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

tool_runs() { tr -d '\r' <"$PC_WORK/row1/scenario.ini" 2>/dev/null | grep -q '^ended=' && return 1; return 0; }

# A killed run passed every check, and its driver session was never ended.
killed_record="$PC_HS|GET_MODEL|$PC_FP|$PC_B0"

# 1. The session ended from outside while the tool writes: the flash outlasts every row here.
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

# 2. A look-alike, under a name that GetTempFileNameW could have made for us.
for n in A1A1 B2B2 C3C3; do [ -e "$PC_TEMP/FWU$n.tmp" ] || { lookalike=FWU$n.tmp; break; }; done
mkdir "$PC_TEMP/$lookalike"
for f in "$BUILD_IMAGE_NAME" SquirrowInfo.exe "$TOOL" notes.txt; do
  printf 'not the updater%s\r\n' "'s" >"$PC_TEMP/$lookalike/$f"
done
lookalike_state=$(folder_state "$lookalike")

# 3. Killed at the notice, beside both.
PC_FLOW=killed \
pc_row "killed at the notice, beside both"    0 yes "$killed_record" "$PC_TOUCHPAD"
killed_folder=$PC_LEFT
killed_folders+=("$killed_folder")

# 4. TapCheck's line.
PC_N=$((PC_N + 1))
w="$PC_WORK/tc$PC_N"
mkdir -p "$w"
write_scenario "$w/scenario.ini" "$PC_TOUCHPAD"
before=$(staging_entries "$PC_TEMP")
( cd "$w" && exec env TAPVERK_SIM_NOTEBOOK="$(winpath "$w/scenario.ini")" VELTSIM_SCENARIO="$(winpath "$w/scenario.ini")" \
    timeout 300 "$WINE" "$TC_SIM" ) </dev/null >"$w/report.txt" 2>/dev/null
rc=$?
line=$(sed '1s/^\xEF\xBB\xBF//' "$w/report.txt" | tr -d '\r' | grep '^leftovers ' || true)
echo "  TapCheck: $line"
PC_ROWS+=("$(printf '| %-10s | %-34s | %s' "$TAPVERK_KIND_NAME" "TapCheck's leftovers line" "$line")")
[ "$rc" = 0 ] || row_problem "TapCheck exit code $rc, expected 0: leftovers refuse nothing"
IFS='|' read -r _ result read <<<"$line"
result=${result# }; result=${result% }; read=${read# }
[ "$result" = "2 found" ] || row_problem "TapCheck's result '$result', expected '2 found'"
items=$(sed 's/, /\n/g' <<<"$read" | sort)
want=$(printf '%s\n' "$killed_folder" "$running_folder (its reflash tool still runs)" | sort)
[ "$items" = "$want" ] || row_problem "TapCheck listed [$read], expected $(tr '\n' ';' <<<"$want")"
[ "$(staging_entries "$PC_TEMP")" = "$before" ] || row_problem "TapCheck changed the temporary folder"
[ "$(folder_state "$running_folder")" = "$running_state" ] || row_problem "TapCheck changed $running_folder"

# 5. The removal comes before the checks, whatever they decide.
PC_GONE=$killed_folder \
pc_row "next run refused: elevated token"     145 no "$PC_HS|GET_MODEL|$PC_END" "$PC_TOUCHPAD"$'\n[token]\nelevation=2'

# 6, 7. Killed once more, then a normal run removes what the killed one left, and only that.
PC_FLOW=killed \
pc_row "killed at the notice again"           0 yes "$killed_record" "$PC_TOUCHPAD"
killed_folder=$PC_LEFT
killed_folders+=("$killed_folder")
PC_FLOW=notice-no PC_GONE=$killed_folder \
pc_row "next run, limited token"              0 yes "$PC_PASSED" "$PC_TOUCHPAD"
[ "$(folder_state "$running_folder")" = "$running_state" ] ||
  row_problem "the folder whose tool still runs changed: $(folder_state "$running_folder" | tr '\n' ' ')"
[ "$(folder_state "$lookalike")" = "$lookalike_state" ] ||
  row_problem "the look-alike changed: $(folder_state "$lookalike" | tr '\n' ' ')"
tool_runs || row_problem "the reflash tool ended before the last row (its flash too short for this machine)"

pc_report
