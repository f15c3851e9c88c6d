#!/bin/bash
# Longer runs of the host fuzz targets than the tests make, one target after the other.
#
#   scripts/fuzz.sh [SECONDS | Nruns] [TARGET...]
#
# SECONDS (default 300) bounds each target's run by time, "1000000runs" by inputs. Without
# targets, every target with a seed folder in tests/host/fuzz/corpus/ runs. Builds the host
# tree's targets first (at low priority, two jobs). New inputs go to the tree's grown/ folders,
# which the tests share, never to the committed corpus; findings go to build/host/fuzz-logs/.
# Prints per target: inputs run, inputs per second (wall clock and per CPU second), and the
# coverage libFuzzer reports (cov: edges, ft: features).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$root/build/host
fuzz_dir=$tree/tests/host/fuzz
logs=$tree/fuzz-logs

limit=${1:-300}
shift || true
case $limit in
  *runs) bound=-runs=${limit%runs} ;;
  *[!0-9]* | '') echo "usage: $0 [SECONDS | Nruns] [TARGET...]" >&2; exit 2 ;;
  *) bound=-max_total_time=$limit ;;
esac
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for d in "$root"/tests/host/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

# clang with its fuzzer runtime, and /usr/bin/time for the CPU seconds.
"$root/scripts/deps.sh"
[ -f "$tree/CMakeCache.txt" ] || (cd "$root" && nice -n 10 cmake --preset host >/dev/null)
nice -n 10 cmake --build "$tree" -j2 --target "${targets[@]}" >/dev/null
mkdir -p "$logs"

printf '%-24s %10s %9s %10s %6s %6s\n' target inputs 'exec/s' 'per-CPU-s' cov ft
rc=0
for t in "${targets[@]}"; do
  mkdir -p "$fuzz_dir/grown/$t"
  log=$logs/$t.log
  set +e
  /usr/bin/time -f 'cpu %U %S' -o "$logs/$t.time" \
    nice -n 10 "$fuzz_dir/$t" "$bound" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$logs/$t-" \
      "$fuzz_dir/grown/$t" "$root/tests/host/fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  set -e
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  inputs=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  cpu=$(awk '/^cpu/ { print $2 + $3 }' "$logs/$t.time")
  per_cpu=$(awk -v n="${inputs:-0}" -v c="${cpu:-0}" 'BEGIN { if (c > 0) printf "%d", n / c; else print "-" }')
  printf '%-24s %10s %9s %10s %6s %6s\n' "$t" "${inputs:--}" "${rate:--}" "$per_cpu" "${cov:--}" "${ft:--}"
  if [ $status -ne 0 ]; then
    echo "  $t stopped with a finding (exit $status): see $log" >&2
    rc=1
  fi
done
exit $rc
