# The fault run (tests/e2e/test_faults.sh in CI, scripts/faults.sh for every occurrence): the
# fault twins of tapverk, SquirrowInfo and TapCheck (tests/win/faults) run as a user would, on
# the simulated notebook, with one call site of the program's own Windows calls failing once in
# each run. A listing run of each scene finds the sites (the twin logs each call site it
# reaches, by its address relative to the module), the twin's line table names their file and
# line, and the sites in the simulated outside world (sim/) or outside our sources are left
# out. Runs go side by side in lanes, each with a copy of the kind's prefix (its own Wine
# server, so no run sees another's mutexes) and an X screen of its own.
#
# The scenes:
#   update     tapverk: notice, Yes, the flash, the completion page, Yes, the restart; an earlier
#              run's leftover folder is there before it, so that its removal runs as well
#   query      SquirrowInfo /Q
#   check      TapCheck, with the same leftover folder
# Each run's verdict is "defined" when: an outcome was shown (a message box, or the window's
# pages through to the restart, or a console tool's exit code with its output), it ended within
# the update time-out and the flash-end wait, no tool of ours was left running, at most one tool
# ran at a time, no restart was recorded while a reflash tool ran, no success was claimed (the
# completion page only with the new build written, SquirrowInfo's "queried" and TapCheck's
# verdict only with the output of a run without the fault), and whatever the run left in the
# temporary folder was gone after the next run, and a failure of ours (memory, a handle, the
# random source: FAULT_OURS) was not shown as the machine's state. A run that ends silently by
# design (FAULT_SILENT_BY_DESIGN) shows nothing. A failed call whose failure
# is how Windows tells a state of the machine (a library that cannot be loaded, an older
# Windows) may give that state's message. Everything else is "other", with the reason.
source "$(dirname "${BASH_SOURCE[0]}")/whole_run_lib.sh"

FAULT_PROGRAMS="tapverk SquirrowInfo TapCheck"
# The calls whose failure is ours (memory, a handle, the random source), never the machine's:
# after one of them, a message or exit code about the machine (133 to 143) is not an outcome.
FAULT_OURS="HeapAlloc HeapReAlloc new(nothrow) GetProcessHeap SystemFunction036 CreateEventW CreateThread CreatePipe DuplicateHandle"
FAULT_MACHINE_IDS="133 134 136 137 138 139 140 141 142 143"
# Where a failed call ends the run silently by design: no handle of the session's mutex is
# taken as another copy running in this session (the product's rule for its mutexes).
FAULT_SILENT_BY_DESIGN="CreateLocalMutex"
FAULT_LANES=${FAULT_LANES:-4}
# A seam site stands for all of the program's calls through it: CI fails its first occurrences.
FAULT_SEAM_OCCURRENCES=${FAULT_SEAM_OCCURRENCES:-12}
# The twin's update time-out is shortened (TAPVERK_FAULT_TIMER): the simulated flash takes a
# second, and a run that only the time-out ends then ends in seconds. A run may take the
# time-out, the twin's short flash-end wait (tests/win/ui/short_flash_end_wait.cpp) and its start.
FAULT_UPDATE_TIMEOUT_MS=$(sed -n 's/^#define UPDATE_TIMEOUT_MS *\([0-9]*\)u.*/\1/p' "$TAPVERK_ROOT/updater/ui/main_window.h")
FAULT_SHORT_TIMEOUT_MS=20000
FAULT_FLASH_END_WAIT_MS=$(sed -n 's/.*g_dwFlashEndWaitMs = \([0-9]*\);.*/\1/p' "$TAPVERK_ROOT/tests/win/ui/short_flash_end_wait.cpp")
FAULT_LIMIT_MS=$(( FAULT_SHORT_TIMEOUT_MS + FAULT_FLASH_END_WAIT_MS + 30000 ))

fault_init() {   # tree
  FT_TREE=$1
  load_build_settings "$FT_TREE"
  FT_DIR="$FT_TREE/tests/win/faults"
  FT_DRIVER="$FT_DIR/fault_driver.exe"
  FT_UPDATER="$FT_TREE/updater/tapverk_fault.exe"
  FT_INFOTOOL="$FT_DIR/SquirrowInfo_fault.exe"
  FT_CHECK="$FT_TREE/checktool/TapCheck_fault.exe"
  FT_RECORDER="$FT_TREE/tests/win/updater/record_args.exe"
  local f
  for f in "$FT_DRIVER" "$FT_UPDATER" "$FT_INFOTOOL" "$FT_CHECK" "$FT_RECORDER"; do
    [ -f "$f" ] || fail "$f not built"
  done
  [ -d "$WINEPREFIX/drive_c" ] || fail "no prefix at $WINEPREFIX (scripts/make-prefix.sh)"
  FT_WINDOW_CLASS=$(sed -n 's/^#define MAIN_WINDOW_CLASS L"\(.*\)"$/\1/p' "$TAPVERK_ROOT/updater/ui/main_window_class.h")
  case $TAPVERK_WINDOWS_KIND in
    win64) FT_BINUTILS=x86_64-w64-mingw32 ;;
    *) FT_BINUTILS=i686-w64-mingw32 ;;
  esac
  [ -n "$FAULT_UPDATE_TIMEOUT_MS" ] && [ -n "$FAULT_FLASH_END_WAIT_MS" ] ||
    fail "no update time-out in updater/ui/main_window.h or flash-end wait in short_flash_end_wait.cpp"
  FT_WORK=$(mktemp -d)
}

fault_exe() {   # program
  case $1 in
    tapverk) printf '%s' "$FT_UPDATER" ;;
    SquirrowInfo) printf '%s' "$FT_INFOTOOL" ;;
    TapCheck) printf '%s' "$FT_CHECK" ;;
  esac
}

fault_scene() {   # program
  case $1 in
    tapverk) echo update ;;
    SquirrowInfo) echo query ;;
    TapCheck) echo check ;;
  esac
}

# A lane: the kind's prefix copied (its Windows folder as hard links, which no run writes), its
# own Wine server and X screen. Prints nothing; the lane's folder is $FT_WORK/lane<n>.
fault_lane_start() {   # n
  local d="$FT_WORK/lane$1" n
  mkdir -p "$d/prefix/drive_c"
  cp -a "$WINEPREFIX"/*.reg "$WINEPREFIX"/.update-timestamp "$WINEPREFIX/dosdevices" "$d/prefix/"
  for n in "$WINEPREFIX"/drive_c/*; do
    if [ "${n##*/}" = windows ]; then cp -al "$n" "$d/prefix/drive_c/"; else cp -a "$n" "$d/prefix/drive_c/"; fi
  done
  # Xvfb takes a free display itself and names it: the lanes start at once, beside other tests.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$d/display.n" >/dev/null 2>&1 &
  echo $! >"$d/xvfb.pid"
  for _ in $(seq 1 100); do [ -s "$d/display.n" ] && break; sleep 0.1; done
  n=$(tr -dc 0-9 <"$d/display.n")
  [ -n "$n" ] || { echo "FAIL: lane $1 got no X screen" >&2; return 1; }
  echo ":$n" >"$d/display"
  ( export WINEPREFIX="$d/prefix" DISPLAY=":$n"; "$WINESERVER" -p </dev/null >/dev/null 2>&1; "$WINE" wineboot </dev/null >/dev/null 2>&1 ) || true
}

fault_lane_stop() {   # n
  local d="$FT_WORK/lane$1"
  WINEPREFIX="$d/prefix" "$WINESERVER" -k 2>/dev/null || true
  [ -f "$d/xvfb.pid" ] && kill "$(cat "$d/xvfb.pid")" 2>/dev/null || true
}

fault_cleanup() {
  local d
  for d in "$FT_WORK"/lane*; do [ -d "$d" ] && fault_lane_stop "${d##*lane}"; done
  # FAULT_KEEP keeps the runs' files (and the lanes' prefixes) to look into.
  [ -n "${FAULT_KEEP:-}" ] && { echo "kept: $FT_WORK" >&2; return 0; }
  rm -rf "$FT_WORK"
}

# Our staged tools still running in the lane's prefix.
fault_tools_running() {   # prefix
  local p
  for p in $(pgrep -f 'VeltReflash|SquirrowInfo\.exe' 2>/dev/null); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$1" && tr '\0' ' ' <"/proc/$p/cmdline" && echo
  done
  return 0
}

# An earlier run's staging folder, as a killed run leaves it.
fault_plant_leftover() {   # temp folder
  mkdir -p "$1/FWU7f3a.tmp"
  printf 'MZ' >"$1/FWU7f3a.tmp/SquirrowInfo.exe"
}

# One run of a scene in a lane, with the fault plan ("" for the listing run): writes
# <out>.result (one line: outcome<TAB>verdict<TAB>fired) and keeps the run's files as <out>.*.
fault_run() {   # lane program plan out
  local d="$FT_WORK/lane$1" program=$2 plan=$3 out=$4
  local -x WINEPREFIX="$d/prefix" DISPLAY
  DISPLAY=$(cat "$d/display")
  local temp; temp=$(user_temp_dir)
  mkdir -p "$temp"
  rm -rf "$temp"/FWU* "$out".*
  write_scenario "$out.ini" "$PC_TOUCHPAD"
  local -x VELTSIM_SCENARIO TAPVERK_TEST_RECORD TAPVERK_FAULT=$plan TAPVERK_FAULT_LOG
  local -x TAPVERK_FAULT_TIMER="$FAULT_UPDATE_TIMEOUT_MS:$FAULT_SHORT_TIMEOUT_MS"
  VELTSIM_SCENARIO=$(winpath "$out.ini")
  TAPVERK_TEST_RECORD=$(winpath "$out.record")
  TAPVERK_FAULT_LOG=$(winpath "$out.log")
  : >"$out.log"
  [ "$program" = SquirrowInfo ] || fault_plant_leftover "$temp"
  local rc=0 outcome verdict="defined" why=() t0=$SECONDS
  case $program in
    tapverk)
      "$WINE" "$FT_DRIVER" "$FT_WINDOW_CLASS" "$FAULT_LIMIT_MS" "$(winpath "$out.record")" "$(winpath "$FT_UPDATER")" \
        </dev/null >"$out.driver" 2>/dev/null || true
      tr -d '\r' <"$out.driver" >"$out.driver.txt"
      local res boxes events
      res=$(grep '^result ' "$out.driver.txt" || true)
      boxes=$(sed -n 's/^box //p' "$out.driver.txt" | while IFS= read -r t; do fault_message_id "$t"; done | paste -sd+)
      events=$(sed -n 's/.*events=\([^ ]*\).*/\1/p' <<<"$res")
      rc=$(sed -n 's/.* rc=\([0-9-]*\).*/\1/p' <<<"$res")
      outcome="${events:-none}${boxes:+ [$boxes]} rc=${rc:-?}"
      # The restart's command interpreter may record after the program has ended.
      { [[ $events == *completed* ]] && wait_for_file "$out.record" 20; } || true
      [ -f "$out.record" ] && outcome+=" restart"
      grep -q 'hang=1' <<<"$res" && why+=("no end within $((FAULT_LIMIT_MS / 1000)) s")
      grep -q 'restart_during_flash=1' <<<"$res" && why+=("restart while a reflash tool ran")
      grep -q 'tools_max=[2-9]' <<<"$res" && why+=("two tools at once")
      if [[ $events == *completed* ]] && ! grep -q "^build=$BUILD_NEW_RAW_BUILD" "$out.ini"; then
        why+=("completion shown without the new build")
      fi
      local id
      for id in ${boxes//+/ }; do
        fault_is_ours "$out.log" && grep -qw -- "$id" <<<"$FAULT_MACHINE_IDS" && why+=("our own failure shown as the machine's state $id") || true
      done
      local func
      func=$(awk -F'\t' -v r="${plan%%:*}" '$1 == r { print $5 }' "$FT_WORK/tapverk.sites" 2>/dev/null || true)
      if [ "$events" = none ] && [ "$rc" = 0 ] && [ -n "$func" ] && grep -qw -- "$func" <<<"$FAULT_SILENT_BY_DESIGN"; then
        outcome+=" (silent by design)"
      elif [ -z "$boxes" ] && ! { [[ $events == *completed* ]] && [ -f "$out.record" ]; } && [[ $events != *failed* ]]; then
        why+=("no outcome shown")
      fi
      ;;
    SquirrowInfo)
      timeout 120 "$WINE" "$FT_INFOTOOL" /Q </dev/null >"$out.stdout" 2>/dev/null || rc=$?
      outcome="exit $rc: $(tr -d '\r' <"$out.stdout" | paste -sd'|' | cut -c1-60)"
      [ "$rc" = 124 ] && why+=("no end within 120 s")
      if [ -n "$plan" ]; then
        if [ "$rc" = "$FT_BASE_QUERY_RC" ]; then
          cmp -s "$out.stdout" "$FT_BASE_QUERY_OUT" || why+=("queried claimed, output differs")
        elif [ "$rc" -ge 256 ] || [ "$rc" -lt 0 ]; then why+=("ended by a fault"); fi
      fi
      ;;
    TapCheck)
      timeout 180 "$WINE" "$FT_CHECK" </dev/null >"$out.stdout" 2>/dev/null || rc=$?
      outcome="exit $rc"
      [ "$rc" = 124 ] && why+=("no end within 180 s")
      if [ -n "$plan" ]; then
        if [ "$rc" = "$FT_BASE_CHECK_RC" ]; then
          # Without the byte order mark (a failed look at the output's kind makes it a pipe's) the
          # report is the same.
          # A line that says what it could not read or search is an outcome; any other change under the
          # same verdict claims what was not checked.
          local changed
          changed=$(diff <(sed '1s/^\xEF\xBB\xBF//' "$FT_BASE_CHECK_OUT" | tr -d '\r') \
                         <(sed '1s/^\xEF\xBB\xBF//' "$out.stdout" | tr -d '\r') | sed -n 's/^> //p' | grep -v -E 'not read|not searched' || true)
          if ! cmp -s <(sed '1s/^\xEF\xBB\xBF//' "$out.stdout") <(sed '1s/^\xEF\xBB\xBF//' "$FT_BASE_CHECK_OUT"); then
            outcome+=", report: $(diff <(tr -d '\r' <"$FT_BASE_CHECK_OUT") <(tr -d '\r' <"$out.stdout") | sed -n 's/^> //p' | head -1 || true)"
            if [ -n "$changed" ] || [ "$(wc -l <"$out.stdout")" != "$(wc -l <"$FT_BASE_CHECK_OUT")" ]; then
              why+=("verdict $rc claimed, report differs")
            fi
          fi
        elif [ "$rc" -ge 256 ]; then why+=("ended by a fault")
        elif grep -qw -- "$rc" <<<"$FAULT_MACHINE_IDS" && fault_is_ours "$out.log"; then
          why+=("our own failure reported as the machine's state $rc")
        fi
      fi
      ;;
  esac
  # Nothing of ours still runs once the run is over (a reflash tool gets the flash-end wait).
  local left
  left=$(fault_tools_running "$WINEPREFIX")
  [ -n "$left" ] && why+=("left running: $left")
  # TapCheck removes nothing: the planted folder stays by design.
  [ "$program" = TapCheck ] && rm -rf "$temp/FWU7f3a.tmp"
  # What the run left, the next (fault-free) run of the updater must remove.
  local entries; entries=$(staging_entries "$temp" | paste -sd' ')
  if [ -n "$entries" ] && [ -n "$plan" ]; then
    outcome+="; left $entries"
    # The next run comes later: an empty entry counts as a leftover once it is a minute old.
    local e
    for e in $(staging_entries "$temp"); do find "$temp/$e" -exec touch -d '-5 minutes' {} +; done
    TAPVERK_FAULT="" TAPVERK_TEST_RECORD=$(winpath "$out.record2") "$WINE" "$FT_DRIVER" "$FT_WINDOW_CLASS" "$FAULT_LIMIT_MS" \
      "$(winpath "$out.record2")" "$(winpath "$FT_UPDATER")" </dev/null >/dev/null 2>&1 || true
    entries=$(staging_entries "$temp" | paste -sd' ')
    [ -n "$entries" ] && why+=("left after the next run: $entries")
  fi
  local fired=0
  grep -q '^fired ' "$out.log" && fired=1
  # A later occurrence of a site may not come in every run (a message loop's turns vary); the
  # first must.
  if [ -n "$plan" ] && [ "$fired" = 0 ]; then
    if [ "${plan##*:}" = 1 ]; then why+=("the site was not reached"); else outcome+=" (occurrence not reached in this run)"; fi
  fi
  [ ${#why[@]} -gt 0 ] && verdict="other: $(IFS=';'; echo "${why[*]}")"
  printf '%s\t%s\t%s\t%s\n' "$outcome" "$verdict" "$fired" "$((SECONDS - t0))" >"$out.result"
}

# Whether the run's failed call is one whose failure is ours.
fault_is_ours() {   # log
  local call
  call=$(tr -d '\r' <"$1" | awk '$1 == "fired" { print $3 }')
  [ -n "$call" ] && grep -qw -- "$call" <<<"$FAULT_OURS"
}

# The message's id from its text, or the text itself for one that the table does not know.
fault_message_id() {   # text with line feeds as |
  local id
  for id in $MESSAGE_IDS; do
    [ "$(message_text "$id" | paste -sd'|')" = "$1" ] && { echo "$id"; return; }
  done
  printf '"%s"' "$1"
}

# The sites of a listing run's log: rva, call, most occurrences; in our own sources only, with
# their file and line. Prints: rva<TAB>call<TAB>occurrences<TAB>file:line<TAB>function.
fault_sites() {   # program log
  local exe base
  exe=$(fault_exe "$1")
  base=$("$FT_BINUTILS-objdump" -p "$exe" | awk '/^ImageBase/ { print $2 }')
  tr -d '\r' <"$2" | awk '$1 == "site" { if ($4 + 0 > n[$2]) n[$2] = $4 + 0; c[$2] = $3 } END { for (r in n) print r "\t" c[r] "\t" n[r] }' |
    sort | while IFS=$'\t' read -r rva call n; do
      local a line func
      a=$(printf '%x' $(( 0x$base + 0x$rva - 1 )))
      # The innermost frame of the call (inlined or not) names the line.
      mapfile -t line < <("$FT_BINUTILS-addr2line" -f -i -C -e "$exe" "$a")
      func=${line[0]%%(*}
      # The i686 demangler expects the target's extra leading underscore.
      case $func in
        _Z*) func=$("$FT_BINUTILS-c++filt" "_$func") ;;
        Z*) func=$("$FT_BINUTILS-c++filt" "__$func") ;;
      esac
      func=${func%%(*}
      local where=${line[1]:-??}
      where=${where% (discriminator*}
      where=${where##*/./}
      case $where in
        updater/*|infotool/*|checktool/*|vendor/*|startup/*|exitcodes/*) printf '%s\t%s\t%s\t%s\t%s\n' "$rva" "$call" "$n" "$where" "$func" ;;
        # The seam's simulated side passes some calls on to Windows (the posts, the message
        # loop): one site for all of the program's calls through it, told apart by occurrence.
        sim/notebook/*) [[ $func == Outside::* ]] && printf '%s\t%s\t%s\t%s\t%s\n' "$rva" "$call" "$n" "seam: $where" "$func" ;;
      esac
    done
}

# Why a call is listed and never failed.
fault_never_reason() {   # call
  case $1 in
    GetCurrentProcess|GetCurrentProcessId|GetCurrentThreadId) echo "a pseudo-handle or id: no failure documented" ;;
    GetTickCount|GetTickCount64|GetSystemTimeAsFileTime|GetNativeSystemInfo) echo "no failure documented" ;;
    QueryPerformanceCounter) echo "never fails since Windows XP (documented)" ;;
    MulDiv|VerSetConditionMask|CompareStringOrdinal|InflateRect|OffsetRect) echo "computes from its arguments: fails only for invalid arguments" ;;
    Sleep|PostQuitMessage|CoUninitialize) echo "returns nothing" ;;
    DefWindowProcW|DispatchMessageW|SendMessageW) echo "returns the window procedure's result: no failure of its own" ;;
    EnableWindow|ShowWindow|SetCursor|IsWindow|IsDialogMessageW|TranslateMessage) echo "returns a state, not a failure" ;;
    EndPaint) echo "always returns nonzero (documented)" ;;
    GetDeviceCaps) echo "no failure documented for a valid device context" ;;
    StringFromGUID2) echo "fails only for a buffer too small, which ours never is" ;;
    PathRemoveBackslashW) echo "returns a position in the string: no failure" ;;
    CloseHandle) echo "fails only for a handle that is not open or is protected from closing (documented); every owner closes only an open handle of its own" ;;
    *) echo "no failure documented" ;;
  esac
}

# The calls that the twins list and never fail (FAULT_NEVER in the injection's table).
fault_never_calls() {
  sed -n 's/.*FAULT_NEVER(\([A-Za-z0-9_]*\)).*/\1/p' "$TAPVERK_ROOT/tests/win/faults/fault_inject.cpp"
}

# Takes jobs (lines: program<TAB>rva<TAB>occurrence) from the shared list one at a time and runs
# them in a lane, until none is left: a run that waits out the update time-out holds up one lane
# only, while the others go on with the list.
fault_lane_jobs() {   # lane
  local program rva n k
  while :; do
    k=$(flock "$FT_WORK/jobs" bash -c 'k=$(cat "$1.next"); echo $((k + 1)) >"$1.next"; echo "$k"' _ "$FT_WORK/jobs")
    IFS=$'\t' read -r program rva n < <(sed -n "${k}p" "$FT_WORK/jobs") || break
    [ -n "$program" ] || break
    # A run that stops on an error of this script leaves no result (the table counts it
    # "not run"), never the lane.
    ( fault_run "$1" "$program" "$rva:$n" "$FT_WORK/runs/$program-$rva-$n" ) ||
      echo "FAIL: the run of $program at $rva:$n stopped" >&2
  done
}

# The whole fault run: the listing runs, then every site failed at its first occurrence
# ("first") or at each of its occurrences ("every", up to FAULT_MAX_OCCURRENCE), side by side in
# FAULT_LANES lanes; prints the table (markdown) and the closing lines, and ends non-zero when
# any verdict is not defined or a program reached no site.
fault_table() {   # first|every
  local mode=$1 i program
  mkdir -p "$FT_WORK/runs"
  echo "fault run: $TAPVERK_KIND_NAME, $FAULT_LANES lanes" >&2
  for i in $(seq 1 "$FAULT_LANES"); do fault_lane_start "$i" & done
  wait
  # The listing runs, one program a lane; their results are what a run without a fault gives.
  i=0
  for program in $FAULT_PROGRAMS; do
    i=$((i % FAULT_LANES + 1))
    fault_run "$i" "$program" "" "$FT_WORK/runs/$program-list" &
  done
  wait
  FT_BASE_QUERY_OUT="$FT_WORK/runs/SquirrowInfo-list.stdout"
  FT_BASE_QUERY_RC=$(sed -n 's/^exit \([0-9]*\):.*/\1/p' <(cut -f1 "$FT_WORK/runs/SquirrowInfo-list.result"))
  FT_BASE_CHECK_OUT="$FT_WORK/runs/TapCheck-list.stdout"
  FT_BASE_CHECK_RC=$(cut -f1 "$FT_WORK/runs/TapCheck-list.result" | sed -n 's/^exit \([0-9]*\).*/\1/p')
  local bad=0 never
  never=$(fault_never_calls)
  for program in $FAULT_PROGRAMS; do
    echo "listing run of $program: $(cut -f1,2 "$FT_WORK/runs/$program-list.result" | tr '\t' ' ')" >&2
    grep -q $'\tdefined\t' "$FT_WORK/runs/$program-list.result" || { echo "FAIL: the run of $program without a fault did not end as it must" >&2; bad=1; }
    fault_sites "$program" "$FT_WORK/runs/$program-list.log" >"$FT_WORK/$program.sites"
  done
  export FT_BASE_QUERY_OUT FT_BASE_QUERY_RC FT_BASE_CHECK_OUT FT_BASE_CHECK_RC
  # The jobs, the longest scene's first so that the lanes end together.
  local rva call n where func k
  : >"$FT_WORK/jobs"
  for program in tapverk TapCheck SquirrowInfo; do
    while IFS=$'\t' read -r rva call n where func; do
      grep -qx "$call" <<<"$never" && continue
      if [ "$mode" = every ]; then
        for k in $(seq 1 $(( n < ${FAULT_MAX_OCCURRENCE:-32} ? n : ${FAULT_MAX_OCCURRENCE:-32} ))); do
          printf '%s\t%s\t%s\n' "$program" "$rva" "$k" >>"$FT_WORK/jobs"
        done
      elif [[ $where == seam:* ]]; then
        for k in $(seq 1 $(( n < FAULT_SEAM_OCCURRENCES ? n : FAULT_SEAM_OCCURRENCES ))); do
          printf '%s\t%s\t%s\n' "$program" "$rva" "$k" >>"$FT_WORK/jobs"
        done
      else
        printf '%s\t%s\t1\n' "$program" "$rva" >>"$FT_WORK/jobs"
      fi
    done <"$FT_WORK/$program.sites"
  done
  echo "fault runs: $(wc -l <"$FT_WORK/jobs")" >&2
  echo 1 >"$FT_WORK/jobs.next"
  for i in $(seq 1 "$FAULT_LANES"); do fault_lane_jobs "$i" & done
  wait
  # The table.
  local summary=() sites defined other outcome verdict fired secs
  echo "| program | site | file:line | function | call | occurrence | outcome | verdict |"
  echo "|---|---|---|---|---|---|---|---|"
  for program in $FAULT_PROGRAMS; do
    sites=0; defined=0; other=0
    while IFS=$'\t' read -r rva call n where func; do
      if grep -qx "$call" <<<"$never"; then
        sites=$((sites + 1)); defined=$((defined + 1))
        echo "| $program | $rva | $where | $func | $call | - | not failed: $(fault_never_reason "$call") | listed |"
        continue
      fi
      local ran=0
      for f in "$FT_WORK/runs/$program-$rva-"*.result; do
        [ -f "$f" ] || continue
        ran=1
        k=${f%.result}; k=${k##*-}
        IFS=$'\t' read -r outcome verdict fired secs <"$f"
        sites=$((sites + 1))
        if [ "$verdict" = defined ]; then defined=$((defined + 1)); else other=$((other + 1)); fi
        echo "| $program | $rva | $where | $func | $call | $k | ${outcome//|/\\|} | ${verdict//|/\\|} |"
      done
      if [ "$ran" = 0 ]; then
        sites=$((sites + 1)); other=$((other + 1))
        echo "| $program | $rva | $where | $func | $call | - | no run ended | other: not run |"
      fi
    done <"$FT_WORK/$program.sites"
    [ "$sites" -gt 0 ] || { echo "FAIL: no site of $program was reached" >&2; bad=1; }
    [ "$other" = 0 ] || bad=1
    summary+=("faults: $program: $sites sites, $defined defined, $other other")
  done
  echo
  printf '%s\n' "${summary[@]}"
  return $bad
}
