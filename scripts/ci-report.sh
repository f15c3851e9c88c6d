# Sourced by scripts/test.sh and scripts/test-i686.sh: the run's phases with their times, and the
# rows of the whole-run tables that did not run, both kept in files under build/ so that the
# part of the run inside the emulated guest (which shares the tree) adds to them too.
#   ci_phase_begin NAME     starts timing a phase (ends the one before)
#   ci_phase_end            ends it: wall seconds and, where the host ran it, CPU seconds
#   ci_phase_record NAME WALL CPU   a phase timed by the caller (CPU "-" where not known)
#   ci_skipped_rows TREE    after a ctest run: the table rows that ended SKIP, per test
#   ci_fault_tables TREE    after a ctest run: the fault run's tables, which CTest shows only
#                           when the run fails, with their closing lines
#   ci_take_guest_records   after the guest's run: its phases and skipped rows join the host's
#   ci_clear_records        at the start of a run: no records of an earlier one
#   ci_report               the table of phases and the skipped rows
# The guest writes files of its own: over its share (cache=loose) it appends at the end of the
# file as it last saw it, over what the host wrote in the meantime.
ci_dir=${TAPVERK_CI_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}
ci_guest_phases=$ci_dir/ci-phases-guest.tsv
ci_guest_skips=$ci_dir/ci-skipped-rows-guest.txt
if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
  ci_phases=$ci_guest_phases
  ci_skips=$ci_guest_skips
else
  ci_phases=$ci_dir/ci-phases.tsv
  ci_skips=$ci_dir/ci-skipped-rows.txt
fi
ci_phase_name=""

# User and system seconds of this shell's ended children, summed (the builtin times, 2nd line),
# into ci_cpu. times runs in this shell: in a pipe or $(...) it would count a subshell's.
ci_child_cpu() {
  local f
  f=$(mktemp)
  times > "$f"
  ci_cpu=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } printf "%.0f", t }' "$f")
  rm -f "$f"
}

ci_phase_begin() {
  [ -z "$ci_phase_name" ] || ci_phase_end
  ci_phase_name=$1
  ci_phase_start=$(date +%s)
  ci_child_cpu
  ci_phase_cpu=$ci_cpu
  echo "== $1"
}

ci_phase_end() {
  [ -n "$ci_phase_name" ] || return 0
  local wall=$(( $(date +%s) - ci_phase_start ))
  ci_child_cpu
  local cpu=$(( ci_cpu - ci_phase_cpu ))
  # Inside the guest the processor is emulated: its CPU seconds say nothing about the host's.
  [ -z "${TAPVERK_IN_GUEST:-}" ] || cpu=-
  ci_phase_record "$ci_phase_name" "$wall" "$cpu"
  echo "== $ci_phase_name: $wall s (CPU $cpu s)"
  ci_phase_name=""
}

ci_phase_record() {   # name wall cpu
  mkdir -p "$ci_dir"
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$ci_phases"
}

ci_skipped_rows() {   # tree
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  mkdir -p "$ci_dir"
  awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
       /^\|.*\| SKIP +\|/ { split($0, f, "|"); row = f[3]; gsub(/^ +| +$/, "", row) }
       /^\|   -> not run: / { sub(/^\|   -> not run: /, ""); print test ": " row ": " $0 }' "$log" >> "$ci_skips"
}

ci_fault_tables() {   # tree
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '/^[0-9]+\/[0-9]+ Testing: / { on = ($3 ~ /e2e\.faults$/); if (on) print "== the fault run of " $3 }
       on && (/^\|/ || /^faults: /)' "$log"
}

ci_take_guest_records() {
  [ ! -f "$ci_guest_phases" ] || cat "$ci_guest_phases" >> "$ci_phases"
  [ ! -f "$ci_guest_skips" ] || cat "$ci_guest_skips" >> "$ci_skips"
  rm -f "$ci_guest_phases" "$ci_guest_skips"
}

ci_clear_records() {
  rm -f "$ci_phases" "$ci_skips" "$ci_guest_phases" "$ci_guest_skips"
}

ci_report() {
  echo
  echo "== phases (wall seconds; CPU seconds of the host's processes, user + system)"
  printf '| %-40s | %7s | %7s |\n' phase wall CPU
  printf '|%s|%s|%s|\n' ------------------------------------------ --------- ---------
  [ -f "$ci_phases" ] && awk -F'\t' '{ printf "| %-40s | %7s | %7s |\n", $1, $2, $3 }' "$ci_phases"
  echo
  if [ -s "$ci_skips" ]; then
    echo "== rows of the whole-run tables that did not run (SKIP):"
    sed 's/^/   /' "$ci_skips"
  else
    echo "== every row of every whole-run table ran (none skipped)"
  fi
}
