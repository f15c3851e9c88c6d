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
#   BENCH_ONLY   space-separated subset of: sizes powmod infotool paint startup memory
#   BENCH_RUNS   whole runs for the start-up and peak-memory figures (default 5 and 3)
set -uo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root_dir/build}" && pwd)
only=${BENCH_ONLY:-sizes powmod infotool paint startup memory}
want() { [[ " $only " == *" $1 "* ]]; }

export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-bench}
export TAPVERK_WIN64_TREE=$build/win64
source "$root_dir/scripts/wine-env.sh"
win32=$build/win32
win64=$build/win64
host=$build/host

need() { for f in "$@"; do [ -f "$f" ] || { echo "missing $f: run scripts/build.sh first" >&2; exit 1; }; done; }

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) { print "-"; exit } if (NR % 2) print a[(NR + 1) / 2]; else printf "%.10g\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
minimum() { sort -n | head -1; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"

# ---------------------------------------------------------------------------------------------
# 1. Binary sizes. "Without payload" is the file's size minus the bytes of the payload
#    resources 300-304 (the .rsrc section's alignment padding, under 512 bytes, stays counted).
if want sizes; then
  need "$win32/updater/tapverk.exe" "$win64/updater/tapverk.exe" \
       "$win32/infotool/SquirrowInfo.exe" "$win64/infotool/SquirrowInfo.exe"
  echo
  echo "== binary sizes (bytes)"
  work_sizes=$(mktemp -d)
  # "stripped" is a copy with the symbol table and debug sections removed (the build keeps them),
  # to show what they cost; the payload resources inside are the unstripped builds either way.
  printf '%-24s %10s %10s %16s %10s %18s\n' file size payload without_payload stripped stripped_no_payload
  for f in "$win32/updater/tapverk.exe" "$win64/updater/tapverk.exe" "$win32/infotool/SquirrowInfo.exe" "$win64/infotool/SquirrowInfo.exe"; do
    tree_name=$(basename "$(dirname "$(dirname "$f")")")
    triple=i686-w64-mingw32
    [ "$tree_name" = win64 ] && triple=x86_64-w64-mingw32
    size=$(stat -c %s "$f")
    payload=$(python3 "$root_dir/tests/static/pecheck.py" resources "$f" |
              awk '$1 == "FILE" && $2 >= 300 && $2 <= 304 { s += $4 } END { print s + 0 }')
    "$triple-strip" -o "$work_sizes/stripped.exe" "$f"
    stripped=$(stat -c %s "$work_sizes/stripped.exe")
    printf '%-24s %10d %10d %16d %10d %18d\n' "$tree_name/$(basename "$f")" "$size" "$payload" $((size - payload)) \
      "$stripped" $((stripped - payload))
  done
  echo "payload resources of win32/tapverk.exe (type id language size):"
  python3 "$root_dir/tests/static/pecheck.py" resources "$win32/updater/tapverk.exe" | awk '$1 == "FILE" && $2 >= 300 && $2 <= 304 { print "  " $0 }'
  rm -rf "$work_sizes"
fi

# ---------------------------------------------------------------------------------------------
# 2. powmod against GMP (host, thread CPU time, alternating rounds).
if want powmod; then
  need "$host/tests/host/crypto/bench_powmod"
  echo
  echo "== powmod, 1024-bit modulus, 96-bit exponent (host, thread CPU time)"
  "$host/tests/host/crypto/bench_powmod" 600
fi

needs_wine=no
for w in infotool paint startup memory; do want $w && needs_wine=yes; done
[ $needs_wine = yes ] || exit 0

# ---------------------------------------------------------------------------------------------
# The Wine session: a prefix with the substitute vendor library, Xvfb, a warm server.
[ -f "$WINEPREFIX/system.reg" ] || "$root_dir/scripts/make-prefix.sh" >/dev/null
source "$root_dir/scripts/wine-session.sh"
source "$root_dir/tests/e2e/window_common.sh"
work=$(mktemp -d)
cleanup() {
  set_desktop_size 1920x1080 2>/dev/null
  wine_session_stop
  rm -rf "$work"
}
wine_session_start
trap cleanup EXIT

# A touchpad that still has the old firmware build and accepts the flash.
printf '[device0]\r\nbuild=0x076D071A\r\n' > "$work/touchpad.ini"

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
# 3. SquirrowInfo /Q under wine64, whole process, warm server.
if want infotool; then
  need "$win64/infotool/SquirrowInfo.exe"
  echo
  echo "== SquirrowInfo.exe /Q (x86_64) under wine64, whole process, 10 runs after one warm-up"
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") "$WINE" "$win64/infotool/SquirrowInfo.exe" /Q </dev/null >/dev/null 2>&1
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") repeat_time 10 "$WINE" "$win64/infotool/SquirrowInfo.exe" /Q
fi

# ---------------------------------------------------------------------------------------------
# 4. One full paint of the notice page, the window maximised on a desktop of each size.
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
# 5. Process start to the notice page painted, in whole runs of tapverk_sim.exe (each ended by
#    No on the notice page), minus staging's five 200 ms pauses.
if want startup; then
  need "$win64/bench/bench_startup.exe" "$win64/updater/tapverk_sim.exe"
  echo
  echo "== process start to notice page painted (tapverk_sim.exe, x86_64 under wine64)"
  VELTSIM_SCENARIO=$(winpath "$work/touchpad.ini") TAPVERK_SIM_NOTEBOOK=$(winpath "$work/touchpad.ini") \
    "$WINE" "$win64/bench/bench_startup.exe" "$(winpath "$win64/updater/tapverk_sim.exe")" "${BENCH_RUNS:-5}" 1000 \
    </dev/null 2>/dev/null | tr -d '\r' | sed 's/^/  /'
fi

# ---------------------------------------------------------------------------------------------
# 6. Peak memory of a whole simulated run: the happy path (notice, Yes, progress, completion,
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
  HS='SESSION probe|SESSION Ini1|SESSION Ini2 ok|SESSION Ini3 ok'
  FP='CAPSULE 0x11/0x01 item=0x8002 status=0 seq=0'
  B0='CAPSULE 0x42/0x02 idx=0 status=0 seq=1'
  saved_wine=$WINE
  WINE=$work/wine64-timed
  # The substitute reflash tool takes 3 s, as a flash takes its time: the progress page can be
  # seen and the tool's own peak read.
  for i in $(seq 1 "${BENCH_RUNS:-3}"); do
    PC_FLOW=happy pc_row "happy path, run $i" 0 yes "$HS|GET_MODEL|$FP|$B0|END_SESSION" \
      $'[device0]\nbuild=0x076D071A\n[reflash]\nduration_ms=3000'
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
