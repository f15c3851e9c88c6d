#!/bin/bash
# Runs the project's benchmarks and prints their figures. Run it after scripts/build.sh.
# Benchmarks measure; nothing here passes or fails on a time. See docs/benchmarks.md.
#
#   scripts/bench.sh [build-root]     build-root holds win32/, win64/ and host/ (default: build)
#
# Environment:
#   WINEPREFIX   the prefix to use; default <build-root>/wineprefix-bench, made with
#                scripts/make-prefix.sh when missing. The paint benchmark changes the size of
#                the prefix's virtual desktop for a while, so a prefix of its own is best.
#   BENCH_ONLY   space-separated subset of: sizes powmod infotool paint startup memory i686
#   BENCH_RUNS   whole runs for the start-up and peak-memory figures (default 9 and 3)
#   BENCH_I686_KINDS   Windows kinds of the i686 section (default: wow64 win32)
#   BENCH_I686_POWMOD, BENCH_I686_PAINT_REPS, BENCH_I686_RUNS   its sizes: modular powers per
#                run (default 150), repaints per series (30), whole runs to the notice (3)
set -uo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root_dir/build}" && pwd)
only=${BENCH_ONLY:-sizes powmod infotool paint startup memory i686}
want() { [[ " $only " == *" $1 "* ]]; }

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-bench}
export TAPVERK_WIN64_TREE=$build/win64 TAPVERK_WIN32_TREE=$build/win32
source "$root_dir/scripts/wine-env.sh"
win32=$build/win32
win64=$build/win64
host=$build/host

need() { for f in "$@"; do [ -f "$f" ] || { echo "missing $f: run scripts/build.sh first" >&2; exit 1; }; done; }
need "$win64/generated/build_settings.sh"
source "$root_dir/tests/e2e/whole_run_lib.sh"
load_build_settings "$win64"   # BUILD_* and PC_TOUCHPAD
bench_prefix() { [ -f "$WINEPREFIX/system.reg" ] || "$root_dir/scripts/make-prefix.sh" >/dev/null; }
field() { grep -o "$1=[0-9.]*" | head -1 | cut -d= -f2; }   # NAME=number in the program's output

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) { print "-"; exit } if (NR % 2) print a[(NR + 1) / 2]; else printf "%.10g\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
minimum() { sort -n | head -1; }

where=""
[ -n "${TAPVERK_IN_GUEST:-}" ] && where=" (the guest, under software emulation)"
echo "machine$where: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"

# ---------------------------------------------------------------------------------------------
# 1. Binary sizes. "Without payload" is the file's size minus the bytes of the payload
#    resources 300-304 (the .rsrc section's alignment padding, under 512 bytes, stays counted).
if want sizes; then
  need "$win32/updater/tapverk.exe" "$win64/updater/tapverk.exe" \
       "$win32/infotool/SquirrowInfo.exe" "$win64/infotool/SquirrowInfo.exe"
  echo
  echo "== binary sizes (bytes)"
  # The files ship stripped; "symbol file" is the <file>.debug kept beside each (not shipped).
  printf '%-24s %10s %10s %16s %12s\n' file size payload without_payload symbol_file
  for f in "$win32/updater/tapverk.exe" "$win64/updater/tapverk.exe" "$win32/infotool/SquirrowInfo.exe" "$win64/infotool/SquirrowInfo.exe"; do
    tree_name=$(basename "$(dirname "$(dirname "$f")")")
    size=$(stat -c %s "$f")
    payload=$(python3 "$root_dir/tests/static/pecheck.py" resources "$f" |
              awk '$1 == "FILE" && $2 >= 300 && $2 <= 304 { s += $4 } END { print s + 0 }')
    printf '%-24s %10d %10d %16d %12s\n' "$tree_name/$(basename "$f")" "$size" "$payload" $((size - payload)) \
      "$(stat -c %s "$f.debug" 2>/dev/null || echo -)"
  done
  echo "payload resources of win32/tapverk.exe (type id language size):"
  python3 "$root_dir/tests/static/pecheck.py" resources "$win32/updater/tapverk.exe" | awk '$1 == "FILE" && $2 >= 300 && $2 <= 304 { print "  " $0 }'
fi

# ---------------------------------------------------------------------------------------------
# 2. powmod against GMP (host, thread CPU time, alternating rounds), and the x86_64 Windows build
#    of ours alone under wine64 on the same inputs, three times in turn: the i686 section relates
#    the two builds by the fastest round of each, the one least disturbed by other work.
powmod_figures=""
powmod_here() {
  local i
  [ -n "$powmod_figures" ] && return 0
  need "$host/tests/host/crypto/bench_powmod" "$win64/bench/bench_powmod_win.exe"
  bench_prefix
  powmod_figures=$(for i in 1 2 3; do
                     "$host/tests/host/crypto/bench_powmod" 600 | sed 's/^/host: /'
                     "$WINE" "$win64/bench/bench_powmod_win.exe" 600 </dev/null 2>/dev/null | tr -d '\r' |
                       sed 's/^/x86_64 under wine64: /'
                   done)
}
if want powmod; then
  powmod_here
  echo
  echo "== powmod, 1024-bit modulus, 96-bit exponent (host: against GMP, thread CPU time; x86_64 Windows build)"
  echo "$powmod_figures" | sed 's/^/  /'
fi

# ---------------------------------------------------------------------------------------------
# 3. The i686 builds beside the x86_64 ones: powmod, the notice paint and start to notice, under
#    32-bit Wine in a 64-bit prefix (WOW64, what customers run) and in a 32-bit prefix. Where this
#    machine's kernel refuses 32-bit code they run in the guest (scripts/guest), whose software
#    emulation makes every time there many times longer than native: there only the ratio of the
#    builds measured side by side says something, so the x86_64 builds run in the same guest.

# The figures of one program's output, as "figure<TAB>label<TAB>value" lines. The fastest round
# of the modular power is the figure least disturbed by other work (see i686_summary).
i686_figures() {   # what (powmod, paint_<size>, start_to_notice), label, output
  local label=$2 line
  emit() { [ -n "$2" ] && printf '%s\t%s\t%s\n' "$1" "$label" "$2"; }
  case $1 in
    powmod)
      emit powmod_cpu_us "$(field cpu_mean_us <<< "$3")"
      emit powmod_round_min_us "$(field wall_min_us <<< "$3")" ;;
    paint_*)
      line=$(grep '^notice_page:' <<< "$3")
      emit "$1_ms" "$(field median_ms <<< "$line")"
      emit "$1_min_ms" "$(field min_ms <<< "$line")"
      emit "$1_cpu_ms" "$(field cpu_mean_ms <<< "$line")"
      emit "$1_buttons_ms" "$(grep '^notice_page_with_buttons:' <<< "$3" | field median_ms)" ;;
    start_to_notice)
      line=$(grep '^start_to_notice_painted_without_pauses:' <<< "$3")
      emit start_to_notice_ms "$(field median_ms <<< "$line")"
      emit start_to_notice_min_ms "$(field min_ms <<< "$line")" ;;
  esac
}

# One Windows kind: a fresh prefix and wine session of its own; the i686 builds, and in a 64-bit
# prefix the x86_64 builds as well, each figure taken from both in turn, into the figures file.
i686_kind() {   # kind, work folder (holds i686/ and x86_64/ with the programs)
  local kind=$1 iwork=$2 builds=i686 b out rep size started=$SECONDS
  export TAPVERK_WINDOWS_KIND=$kind WINEPREFIX=$iwork/prefix-$kind
  source "$root_dir/scripts/wine-env.sh"
  "$root_dir/scripts/make-prefix.sh" >/dev/null || return 1
  source "$root_dir/scripts/wine-session.sh"
  source "$root_dir/tests/e2e/whole_run_lib.sh"
  wine_session_start
  trap wine_session_stop EXIT
  [ "$kind" = win32 ] || builds="i686 x86_64"
  echo
  echo "== Windows kind $kind: prefix and session ready in $((SECONDS - started)) s"
  label() { if [ "$1" = x86_64 ]; then echo x86_64; else echo "i686 ${TAPVERK_KIND_NAME#i686-}"; fi; }
  run() {   # build, program, arguments...
    local exe=$iwork/$1/$2
    shift 2
    "$WINE" "$exe" "$@" </dev/null 2>/dev/null | tr -d '\r'
  }
  take() {   # build, what (powmod, paint size, startup): shows the output and keeps its figures
    local l
    l=$(label "$1")
    sed "s/^/  [$l] /" <<< "$out"
    i686_figures "$2" "$l" "$out" >> "$iwork/figures"
  }

  for rep in 1 2 3; do
    for b in $builds; do
      out=$(run $b bench_powmod_win.exe "${BENCH_I686_POWMOD:-150}")
      take $b powmod
    done
  done
  for size in 1920x1080 3840x2160; do
    set_desktop_size "$size"
    for b in $builds; do
      out=$(run $b bench_paint.exe "${BENCH_I686_PAINT_REPS:-30}")
      take $b "paint_$size"
    done
  done
  for b in $builds; do
    out=$(VELTSIM_SCENARIO=$(winpath "$iwork/touchpad.ini") TAPVERK_SIM_NOTEBOOK=$(winpath "$iwork/touchpad.ini") \
            run $b bench_startup.exe "$(winpath "$iwork/$b/tapverk_sim.exe")" "${BENCH_I686_RUNS:-3}" 1000)
    take $b start_to_notice
  done
  echo "== Windows kind $kind done in $((SECONDS - started)) s"
}

# Per build and kind the median of each figure (the minimum of those named *_min_*), and the i686
# ones over the x86_64 ones. Other work on the machine only ever adds time, and under emulation
# the guest cannot tell it from its own, so the minimum is the least disturbed figure.
i686_summary() {   # figures file
  echo
  echo "== i686 beside x86_64 (powmod in us, the rest in ms; start to notice without staging's pauses)"
  awk -F'\t' '
    function med(k, l,   m, i, j, a, t) {
      m = n[k, l]
      if (!m) return ""
      for (i = 1; i <= m; i++) a[i] = v[k, l, i] + 0
      for (i = 2; i <= m; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      if (k ~ /_min_/) return a[1]
      return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function ratio(a, b) { return (a != "" && b != "" && b > 0) ? sprintf("%.2f", a / b) : "-" }
    function cell(x) { return x == "" ? "-" : x }
    { if (!($1 in seen)) { seen[$1] = 1; keys[++nk] = $1 } v[$1, $2, ++n[$1, $2]] = $3 }
    END {
      f = "  %-28s %12s %12s %12s %14s %14s\n"
      printf f, "figure", "x86_64", "i686_WOW64", "i686_Win32", "WOW64/x86_64", "Win32/x86_64"
      for (i = 1; i <= nk; i++) {
        k = keys[i]; x = med(k, "x86_64"); w = med(k, "i686 WOW64"); s = med(k, "i686 Win32")
        printf f, k, cell(x), cell(w), cell(s), ratio(w, x), ratio(s, x)
      }
    }' "$1"
}

# Runs the kinds here, from copies of the programs on a local disk: in the guest, large programs
# mapped from its 9p share have been seen to read as zeros.
i686_here() {
  local iwork kind t
  iwork=$(mktemp -d "${TAPVERK_GUEST_SCRATCH:-$build}/bench-i686.XXXXXX")
  for t in i686:$win32 x86_64:$win64; do
    mkdir -p "$iwork/${t%%:*}"
    cp "${t#*:}"/bench/bench_{paint,startup,powmod_win}.exe "${t#*:}/updater/tapverk_sim.exe" "$iwork/${t%%:*}/"
  done
  write_scenario "$iwork/touchpad.ini" "$PC_TOUCHPAD"
  : > "$iwork/figures"
  for kind in ${BENCH_I686_KINDS:-wow64 win32}; do
    ( i686_kind "$kind" "$iwork" ) || echo "== Windows kind $kind: failed"
  done
  i686_summary "$iwork/figures" | tee "$iwork/summary"
  i686_summary_lines=$(cat "$iwork/summary")
  rm -rf "$iwork"
}

# Our i686 powmod against GMP, which this machine has for x86_64 only. The speed of this machine
# drifts with its load (GMP and ours together, by a fifth and more between runs), so only ratios
# are chained, each taken where the load falls on both sides alike or least: ours against GMP
# from the host benchmark's alternating rounds (median run), the x86_64 Windows build against the
# host build (fastest rounds), and the i686 build against the x86_64 Windows build (fastest
# rounds, side by side: in the guest where 32-bit code runs emulated).
i686_against_gmp() {   # route
  local route=$1 ours gmp ratio x64 winf x w s rw rs kind measured rel where
  ours=$(echo "$powmod_figures" | grep '^host: powmod' | grep -o 'fastest [0-9.]*' | cut -d' ' -f2 | minimum)
  gmp=$(echo "$powmod_figures" | grep '^host: mpz_powm' | grep -o '[0-9.]* us' | cut -d' ' -f1 | median)
  ratio=$(echo "$powmod_figures" | awk '$1 == "host:" && $2 == "ratio:" { print $3 }' | median)
  x64=$(echo "$powmod_figures" | grep '^x86_64 under wine64: powmod' | grep -o 'wall_min_us=[0-9.]*' | cut -d= -f2 |
        minimum)
  read -r _ x w s rw rs <<< "$(echo "$i686_summary_lines" | awk '$1 == "powmod_round_min_us"')"
  echo
  echo "== i686 powmod against GMP (GMP for x86_64 on the host: no 32-bit GMP here)"
  if [ -z "$ours" ] || [ -z "$gmp" ] || [ -z "$ratio" ] || [ -z "$x64" ] || [ -z "$x" ]; then
    echo "  (figures missing)"
    return
  fi
  winf=$(awk -v a="$x64" -v b="$ours" 'BEGIN { printf "%.3f", a / b }')
  printf '  host build: %s x GMP (median of 3 runs of alternating rounds; GMP %s us)\n' "$ratio" "$gmp"
  printf '  x86_64 Windows build under wine64, fastest round: %s us = %s x the host build'"'"'s (%s us): %.1f x GMP\n' \
    "$x64" "$winf" "$ours" "$(awk -v a="$ratio" -v b="$winf" 'BEGIN { print a * b }')"
  where="side by side in the guest"
  [ "$route" = direct ] && where="side by side here"
  for kind in "WOW64 $w $rw" "Win32 $s $rs"; do
    read -r kind measured rel <<< "$kind"
    [ "$rel" = - ] && continue
    printf '  i686 %s: %s x the x86_64 Windows build (fastest rounds, %s): %.0f x GMP\n' "$kind" "$rel" "$where" \
      "$(awk -v r="$rel" -v f="$ratio" -v w="$winf" 'BEGIN { print r * f * w }')"
  done
}

if want i686; then
  need "$win32/bench/bench_powmod_win.exe" "$win32/bench/bench_paint.exe" "$win32/bench/bench_startup.exe" \
       "$win32/updater/tapverk_sim.exe" "$win32/sim/veltcom/VeltCom.dll" \
       "$win64/bench/bench_powmod_win.exe" "$win64/bench/bench_paint.exe" "$win64/bench/bench_startup.exe" \
       "$win64/updater/tapverk_sim.exe" "$win64/sim/veltcom/VeltCom.dll"
  i686_summary_lines=""
  if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
    i686_here
  else
    route=$("$root_dir/scripts/i686-route.sh")
    powmod_here
    if [ "$route" = direct ]; then
      "$root_dir/scripts/deps.sh" wine32 >/dev/null
      i686_here
    else
      echo
      echo "== i686: this machine refuses 32-bit code; through the guest, under software emulation"
      guest_out=$(mktemp)
      "$root_dir/scripts/guest/run.sh" --env BENCH_ONLY=i686 --env BENCH_I686_KINDS="${BENCH_I686_KINDS:-wow64 win32}" \
        --env BENCH_I686_POWMOD="${BENCH_I686_POWMOD:-150}" --env BENCH_I686_PAINT_REPS="${BENCH_I686_PAINT_REPS:-30}" \
        --env BENCH_I686_RUNS="${BENCH_I686_RUNS:-3}" -- scripts/bench.sh "$build" 2>&1 | tee "$guest_out"
      i686_summary_lines=$(sed -n '/^== i686 beside x86_64/,$p' "$guest_out")
      rm -f "$guest_out"
    fi
    i686_against_gmp "$route"
  fi
fi

needs_wine=no
for w in infotool paint startup memory; do want $w && needs_wine=yes; done
[ $needs_wine = yes ] || exit 0

# ---------------------------------------------------------------------------------------------
# The Wine session: a prefix with the substitute vendor library, Xvfb, a warm server.
bench_prefix
source "$root_dir/scripts/wine-session.sh"
work=$(mktemp -d)
end_bench_session() {
  set_desktop_size 1920x1080 2>/dev/null
  wine_session_stop
  rm -rf "$work"
}
wine_session_start
trap end_bench_session EXIT

# A touchpad that still has the old firmware build and accepts the flash.
write_scenario "$work/touchpad.ini" "$PC_TOUCHPAD"

# Runs a command N times; prints min and median of wall and CPU (user + system) seconds and
# of the peak resident size (KiB) of the process (with wine64: the Windows process itself).
repeat_time() {   # runs command...
  local n=$1 i; shift
  : > "$work/times"
  for i in $(seq 1 "$n"); do
    /usr/bin/time -f '%e %U %S %M' -a -o "$work/times" "$@" </dev/null >/dev/null 2>&1
  done
  grep -E '^[0-9.]+ [0-9.]+ [0-9.]+ [0-9]+$' "$work/times" > "$work/times.ok"
  printf '  runs=%d wall_s min=%s median=%s  cpu_s min=%s median=%s  peak_kib median=%s\n' \
    "$(wc -l < "$work/times.ok")" \
    "$(cut -d' ' -f1 "$work/times.ok" | minimum)" "$(cut -d' ' -f1 "$work/times.ok" | median)" \
    "$(awk '{ print $2 + $3 }' "$work/times.ok" | minimum)" "$(awk '{ print $2 + $3 }' "$work/times.ok" | median)" \
    "$(cut -d' ' -f4 "$work/times.ok" | median)"
}

# ---------------------------------------------------------------------------------------------
# 4. SquirrowInfo /Q under wine64, whole process, warm server.
if want infotool; then
  need "$win64/infotool/SquirrowInfo.exe"
  echo
  echo "== SquirrowInfo.exe /Q (x86_64) under wine64, whole process, 10 runs after one warm-up"
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") "$WINE" "$win64/infotool/SquirrowInfo.exe" /Q </dev/null >/dev/null 2>&1
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") repeat_time 10 "$WINE" "$win64/infotool/SquirrowInfo.exe" /Q
fi

# ---------------------------------------------------------------------------------------------
# 5. One full paint of the notice page, the window maximised on a desktop of each size.
if want paint; then
  need "$win64/bench/bench_paint.exe"
  for size in 1920x1080 3840x2160; do
    echo
    echo "== notice page paint at $size (x86_64 under wine64, Wine virtual desktop $size)"
    set_desktop_size "$size"
    "$WINE" "$win64/bench/bench_paint.exe" 100 </dev/null 2>/dev/null | tr -d '\r' | sed 's/^/  /'
  done
  set_desktop_size 1920x1080
fi

# ---------------------------------------------------------------------------------------------
# 6. Process start to the notice page painted, in whole runs of tapverk_sim.exe (each ended by
#    No on the notice page), minus staging's five 200 ms pauses; in turn with the floor
#    (bench_floor.exe: a hidden console child waited for, one topmost maximised popup of the
#    updater's class, painted), run by run in the same session: the ratios of time and of peak
#    working set at the painted notice.
if want startup; then
  need "$win64/bench/bench_startup.exe" "$win64/updater/tapverk_sim.exe" "$win64/bench/bench_floor.exe"
  echo
  echo "== process start to notice page painted (tapverk_sim.exe against the floor, x86_64 under wine64)"
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") TAPVERK_SIM_NOTEBOOK=$(winpath "$work/touchpad.ini") \
    "$WINE" "$win64/bench/bench_startup.exe" "$(winpath "$win64/updater/tapverk_sim.exe")" "${BENCH_RUNS:-9}" 1000 \
    "$(winpath "$win64/bench/bench_floor.exe")" </dev/null 2>/dev/null | tr -d '\r' | sed 's/^/  /'
  # The same floor with the firmware ID tool as its child, started as the pre-check starts it:
  # how much of the gap to the floor is that tool's own start (the vendor's COM object needs a
  # single-threaded apartment, whose window makes Wine load its display driver in the child).
  echo "== the same, the floor's child being SquirrowInfo.exe as the pre-check runs it"
  BENCH_FLOOR_CHILD=$(winpath "$win64/infotool/SquirrowInfo.exe") BENCH_FLOOR_CHILD_ARGS="/I $BUILD_OLD_SQUIRROW_ID" \
    VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") TAPVERK_SIM_NOTEBOOK=$(winpath "$work/touchpad.ini") \
    "$WINE" "$win64/bench/bench_startup.exe" "$(winpath "$win64/updater/tapverk_sim.exe")" "${BENCH_RUNS:-9}" 1000 \
    "$(winpath "$win64/bench/bench_floor.exe")" </dev/null 2>/dev/null | tr -d '\r' | grep -v '^run ' | sed 's/^/  /'
  # Where that time goes: the stages one by one (bench_stages.exe, started by cmd.exe so that its
  # creation is recorded by a Windows parent, as the updater's is), the median of each.
  need "$win64/bench/bench_stages.exe"
  echo "== where start to notice goes: the run sequence's stages (medians of ${BENCH_RUNS:-9} runs of bench_stages.exe)"
  for i in $(seq 1 "${BENCH_RUNS:-9}"); do
    VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") TAPVERK_SIM_NOTEBOOK=$(winpath "$work/touchpad.ini") \
      "$WINE" cmd /c "$(winpath "$win64/bench/bench_stages.exe")" "$(winpath "$win64/updater/tapverk_sim.exe")" \
      </dev/null 2>/dev/null | tr -d '\r'
    sleep 0.5
  done > "$work/stages"
  grep -v ' ms=' "$work/stages" | sort | uniq -c | sed 's/^/  /'
  for stage in $(awk '/ ms=/ { print $2 }' "$work/stages" | awk '!seen[$0]++'); do
    printf '  %-24s median_ms=%s\n' "$stage" \
      "$(awk -v s="$stage" '$2 == s { sub(/ms=/, "", $3); print $3 }' "$work/stages" | median)"
  done
fi

# ---------------------------------------------------------------------------------------------
# 7. Peak memory of a whole simulated run: the happy path (notice, Yes, progress, completion,
#    Yes, restart command) driven by the whole-run helpers of tests/e2e. The program's wine64
#    process becomes the Windows process, so /usr/bin/time around it gives that process's peak
#    resident size; a poller reads the peak (VmHWM) of the program and of the child tools it
#    stages and starts, which Wine starts as processes of their own.
if want memory; then
  echo
  echo "== peak memory of a whole simulated run (tapverk_sim.exe happy path, x86_64 under wine64)"
  source "$root_dir/tests/e2e/preconditions_lib.sh"
  pc_init "$win64" || exit 1
  cat > "$work/wine64-timed" <<'EOF'
#!/bin/bash
if [ "${1:-}" = "$BENCH_MEM_EXE" ]; then
  exec /usr/bin/time -f '%M' -a -o "$BENCH_MEM_OUT" /usr/lib/wine/wine64 "$@"
fi
exec /usr/lib/wine/wine64 "$@"
EOF
  chmod +x "$work/wine64-timed"
  export BENCH_MEM_EXE=$PC_SIM_EXE BENCH_MEM_OUT=$work/peak
  : > "$work/peak"
  : > "$work/hwm"
  # Only processes of this prefix: other Wine sessions on the machine may run the same programs.
  ( while :; do
      for pid in $(pgrep -f 'tapverk_sim\.exe|SquirrowInfo\.exe|VeltReflash_x64\.exe' 2>/dev/null); do
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == *wine* ]] || continue
        tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        c=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)
        h=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        case $c in
          *tapverk_sim.exe*) n=tapverk_sim.exe ;;
          *SquirrowInfo.exe*) n=SquirrowInfo.exe ;;
          *) n=VeltReflash_x64.exe ;;
        esac
        [ -n "$h" ] && echo "$n $h"
      done
      sleep 0.05
    done ) >> "$work/hwm" 2>/dev/null &
  poller=$!
  saved_wine=$WINE
  WINE=$work/wine64-timed
  # The substitute reflash tool takes 3 s, as a flash takes its time: the progress page can be
  # seen and the tool's own peak read.
  for i in $(seq 1 "${BENCH_RUNS:-3}"); do
    PC_FLOW=happy pc_row "happy path, run $i" 0 yes "$PC_PASSED" "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=3000'
  done
  WINE=$saved_wine
  kill "$poller" 2>/dev/null; wait "$poller" 2>/dev/null
  pc_report | sed 's/^/  /'
  pc_cleanup
  peaks=$(grep -E '^[0-9]+$' "$work/peak")
  printf '  tapverk_sim.exe peak resident (KiB), /usr/bin/time per run: %s; median %s\n' \
    "$(echo $peaks)" "$(echo "$peaks" | tr ' ' '\n' | median)"
  for n in tapverk_sim.exe SquirrowInfo.exe VeltReflash_x64.exe; do
    printf '  %-20s largest VmHWM seen (KiB): %s\n' "$n" "$(awk -v n=$n '$1 == n { if ($2 > m) m = $2 } END { print m + 0 }' "$work/hwm")"
  done
fi
