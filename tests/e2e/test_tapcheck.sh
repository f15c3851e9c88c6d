#!/bin/bash
# TapCheck_sim.exe over the rows of the table of whole runs (pc_table: the same simulated
# notebooks as test_preconditions.sh). For every row:
#   - its verdict line and exit code are the outcome the table records for the whole run of
#     tapverk_sim.exe (the message id, or the notice: exit code 0);
#   - every check has its line, in the updater's order, and reports exactly the row's faults
#     (the table's last column): a refusing check its message id and the updater's Japanese
#     text, a check that needs the driver session "not checked", every other one OK, each with
#     what it read (the fault "?" takes any answer but "not checked");
#   - the report redirected to a file is UTF-8 with a byte order mark;
#   - the firmware line was read as the updater reads it: by the SquirrowInfo.exe of the
#     machine's processor (x64 under WOW64), staged into a folder of our prefix in the
#     temporary folder, and the line names that build;
#   - nothing changed: the staging folder is gone, no delete-at-restart registration, no
#     restart; a driver session that was opened was ended; the checks loaded only the vendor
#     library of TapCheck's own processor (never the copy planted in the current folder), the
#     staged tool only that of the machine's;
#     started from a downloads folder full of planted files, no plant ran (pc_plant).
# On the i686 kinds only the rows whose path depends on the processor run (PC_PROCESSOR_ROWS).
# Then a row whose two vendor libraries answer differently, so that a swap shows: under WOW64
# the touchpad lines must be the 32-bit library's answers and the firmware line the 64-bit
# one's. Then the shipped TapCheck.exe of the tree's processor in a plain Wine prefix (no
# driver, no vendor library): message 133, the checks that need no driver answered, exit code
# 133, and the prefix as it was.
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
TC_SHIPPED="$tree/checktool/TapCheck.exe"
for f in "$TC_SIM" "$TC_SHIPPED"; do
  [ -f "$f" ] || { echo "FAIL: $f not built"; exit 1; }
done
undo_tapcheck() {
  pc_cleanup
  pc_plain_prefix_remove
}
trap undo_tapcheck EXIT
trap 'exit 1' INT TERM

TC_SWAP_ROW="two libraries answering differently"
if [ "${TAPVERK_WINDOWS_KIND:-}" != win64 ] && [ -z "${PC_ONLY:-}" ]; then
  PC_ONLY="$PC_PROCESSOR_ROWS|^$TC_SWAP_ROW\$"
fi
own_arch=x86
[ "$TAPVERK_WINDOWS_KIND" = win64 ] && own_arch=x64

# The report's check names, in the updater's order, and their keys in the table's fault column.
# Whether an update runs comes first (nothing runs here; test_staging_leftovers.sh shows the
# line while one does). The leftovers of earlier runs come last: they refuse nothing
# (test_staging_leftovers.sh shows the line with some; on these notebooks there are none).
TC_NAMES=("update" "driver" "model" "windows" "elevation" "flat pad" "touchpad" "battery" "AC power" "firmware" "leftovers")
tc_key() { tr -d ' ' <<<"$1" | tr 'A-Z' 'a-z'; }
# The updater's text of a message, on one line as the report gives it.
tc_text() { message_text "$1" | tr '\n' ' ' | tr -s ' '; }

TC_ROWS=()
TC_FAILED=0

# Checks a report (UTF-8 with BOM, CRLF) against the wanted verdict and faults, and that the
# firmware line names the build of the tool that read it (TC_FIRMWARE_READ: the whole reading);
# adds to problems.
tc_check_report() {   # report file, want, faults
  local file=$1 want=$2 faults=$3 line name key expect result read i=0
  if [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
    problems+=("the redirected report does not begin with the UTF-8 byte order mark")
  fi
  if ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
    problems+=("the redirected report is not valid UTF-8")
  fi
  mapfile -t lines < <(sed '1s/^\xEF\xBB\xBF//' "$file" | tr -d '\r')
  if [ ${#lines[@]} -ne $(( ${#TC_NAMES[@]} + 1 )) ]; then
    problems+=("${#lines[@]} lines, expected ${#TC_NAMES[@]} checks and the verdict")
  fi
  for name in "${TC_NAMES[@]}"; do
    line=${lines[$i]:-}
    i=$((i + 1))
    IFS='|' read -r _ result read <<<"$line"
    result=${result# }; result=${result% }; read=${read# }
    if [ "$(sed 's/ *|.*//' <<<"$line")" != "$name" ]; then
      problems+=("line $i is '$line', expected the check '$name'")
      continue
    fi
    key=$(tc_key "$name")
    expect=$(tr ' ' '\n' <<<"$faults" | sed -n "s/^$key=//p")
    case $expect in
      "") [ "$result" = OK ] || problems+=("$name: '$result', expected OK") ;;
      -)  [[ $result == "not checked"* ]] || problems+=("$name: '$result', expected not checked") ;;
      \?) [[ $result == OK || $result =~ ^1[34][0-9]\  ]] || problems+=("$name: '$result', expected OK or a message") ;;
      *)  [ "$result" = "$expect $(tc_text "$expect")" ] || problems+=("$name: '$result', expected $expect $(tc_text "$expect")") ;;
    esac
    if [ "$expect" != - ] && { [ -z "$read" ] || [ "$read" = - ]; }; then
      problems+=("$name: nothing read")
    fi
    if [ "$name" = firmware ]; then
      [[ $read == "$TAPVERK_TOOLS_ARCH SquirrowInfo.exe"* ]] ||
        problems+=("firmware: '$read' is not the reading of the $TAPVERK_TOOLS_ARCH SquirrowInfo.exe")
      [ -z "${TC_FIRMWARE_READ:-}" ] || [ "$read" = "$TC_FIRMWARE_READ" ] ||
        problems+=("firmware: read '$read', expected '$TC_FIRMWARE_READ'")
    fi
  done
  line=${lines[$i]:-}
  local verdict=${line#*| }
  if [ "$(sed 's/ *|.*//' <<<"$line")" != verdict ]; then
    problems+=("last line is '$line', expected the verdict")
  elif [ "$want" = 0 ]; then
    [[ $verdict == notice:* ]] || problems+=("verdict '$verdict', expected the notice")
  else
    local text
    text="$want $(tc_text "$want")"
    [ "$want" = 141 ] && text+=" (update not needed)"
    [ "$verdict" = "$text" ] || problems+=("verdict '$verdict', expected '$text'")
  fi
}

tc_row() {   # the table's row: name, message id, staged, driver record, scenario, faults
  local name=$1 want=$2 scenario=$5 faults=${6:-}
  if [ -n "${PC_ONLY:-}" ] && ! grep -q -E "$PC_ONLY" <<<"$name"; then
    unset PC_FLOW PC_WINE_VERSION PC_NO_VENDOR_LIBRARY PC_SLOW_INFOTOOL PC_SHOTS TC_FIRMWARE_READ PC_PLANTED 2>/dev/null || true
    return 0
  fi
  PC_N=$((PC_N + 1))
  local w="$PC_WORK/tc$PC_N" problems=() rc
  mkdir -p "$w/cwd"
  pc_write_scenario "$w/scenario.ini" "$scenario" "$w/driver.txt" "$w/velt.log"
  pc_prepare_prefix "$TC_SIM" "$w"
  local before_entries before_pending
  before_entries=$(staging_entries "$PC_TEMP")
  before_pending=$(pending_staging_count)
  pc_watch_staging >"$w/seen" 2>/dev/null &
  local poller=$!
  # Started from a downloads folder full of plants (pc_plant): the program in it too.
  local exe=$TC_SIM envs=()
  PC_ROWS_NOTE=()
  if [ -n "${PC_PLANTED:-}" ]; then
    pc_plant_twin "$TC_SIM" "$w"
    cp "$TC_SIM" "$w/cwd/"
    exe="$w/cwd/$(basename "$TC_SIM")"
    pc_plant "$w/cwd" "$PC_TWIN_NAMES"
    envs=(WINEDLLOVERRIDES="$(pc_plant_overrides)")
  fi
  local start=$SECONDS
  ( cd "$w/cwd" && exec env "${envs[@]}" TAPVERK_SIM_NOTEBOOK="$(winpath "$w/scenario.ini")" \
      VELTSIM_SCENARIO="$(winpath "$w/scenario.ini")" TAPVERK_SLOW_API_MARK="$(winpath "$w/slow-api-entered")" \
      TAPVERK_TEST_RECORD="$(winpath "$w/restart.txt")" \
      timeout 300 "$WINE" "$exe" ) </dev/null >"$w/report.txt" 2>"$w/stderr.txt"
  rc=$?
  local took=$((SECONDS - start))
  kill "$poller" 2>/dev/null; wait "$poller" 2>/dev/null
  pc_cleanup_row

  [ "$rc" = "$want" ] || problems+=("exit code $rc, expected $want")
  tc_check_report "$w/report.txt" "$want" "$faults"
  # The wait for the staged tool is announced on standard error, apart from the report.
  grep -q "waiting for $TAPVERK_TOOLS_ARCH SquirrowInfo.exe /I [0-9]* to answer" "$w/stderr.txt" ||
    problems+=("no line on standard error said what TapCheck waits for")

  # The tool was staged, and nothing is left.
  local new_seen
  new_seen=$(sort -u "$w/seen" | comm -13 <(echo "$before_entries") - | grep . || true)
  [ -n "$new_seen" ] || problems+=("no staging folder appeared")
  [ "$(staging_entries "$PC_TEMP")" = "$before_entries" ] ||
    problems+=("left behind: $(comm -13 <(echo "$before_entries") <(staging_entries "$PC_TEMP") | tr '\n' ' ')")
  [ "$(pending_staging_count)" -eq "$before_pending" ] || problems+=("delete-at-restart registrations added")
  [ ! -e "$w/restart.txt" ] || problems+=("a restart was started")
  local record
  [ -f "$w/driver.txt" ] && record=$(tr -d '\r' <"$w/driver.txt" | sed 's/^END_SESSION id=0x[0-9A-Fa-f]*$/END_SESSION/')
  if grep -q '^SESSION Ini1' <<<"$record" && [ "$(tail -1 <<<"$record")" != END_SESSION ]; then
    problems+=("the driver session was not ended: $(paste -sd'|' <<<"$record")")
  fi
  # The checks: only the vendor library of TapCheck's own processor, from the system folder;
  # the firmware line: the staged tool of the machine's processor, with that one's library.
  local loads
  loads=$(tr -d '\r' 2>/dev/null <"$w/velt.log" | sed -n 's/^Load //p' | sort -u)
  if [ -n "${PC_NO_VENDOR_LIBRARY:-}" ] && [ -n "$loads" ]; then
    problems+=("a VeltCom.dll was loaded although the system has none: $loads")
  fi
  while read -r arch _ prog; do
    [ -n "$arch" ] || continue
    case $prog in
      SquirrowInfo.exe) [ "$arch" = "$TAPVERK_TOOLS_ARCH" ] || problems+=("the staged SquirrowInfo.exe loaded the $arch VeltCom.dll") ;;
      *) [ "$arch" = "$own_arch" ] || problems+=("$prog loaded the $arch VeltCom.dll") ;;
    esac
  done <<<"$loads"
  if [ -z "${PC_NO_VENDOR_LIBRARY:-}" ] && [ -z "${PC_SLOW_INFOTOOL:-}" ] &&
     ! grep -q "^$TAPVERK_TOOLS_ARCH [a-z]* SquirrowInfo.exe\$" <<<"$loads"; then
    problems+=("no $TAPVERK_TOOLS_ARCH SquirrowInfo.exe read the firmware")
  fi

  [ -n "${PC_PLANTED:-}" ] && pc_plant_verdict "$w/cwd" "$(basename "$TC_SIM")"

  local verdict=ok
  if [ ${#problems[@]} -gt 0 ]; then
    verdict=FAIL
    TC_FAILED=1
  fi
  TC_ROWS+=("$(printf '| %-10s | %-36s | %-4s | %-4s | %3d s | %-4s | %s |' "$TAPVERK_KIND_NAME" "$name" "$want" "$rc" "$took" "$verdict" "${faults:--}")")
  local p
  for p in "${problems[@]}"; do TC_ROWS+=("|   -> $p"); done
  for p in "${PC_ROWS_NOTE[@]}"; do TC_ROWS+=("|      $p"); done
  if [ -n "${TC_VERBOSE:-}" ] || [ "$verdict" = FAIL ]; then
    echo "== $name"; sed '1s/^\xEF\xBB\xBF//' "$w/report.txt" | tr -d '\r'
  fi
  unset PC_FLOW PC_WINE_VERSION PC_NO_VENDOR_LIBRARY PC_SLOW_INFOTOOL PC_SHOTS TC_FIRMWARE_READ PC_PLANTED 2>/dev/null || true
}

TC_VERBOSE=1 pc_table tc_row

# The 32-bit library plays the touchpad of the package's old build, switched on; the 64-bit one
# a touchpad switched off, with another build (Squirrow ID 1194684). The updater would see the
# 32-bit answers in its touchpad checks and the 64-bit one in its pre-check; each kind's report
# shows which library answered which line (read the other way round, the WOW64 verdict would be
# 140; read through one library, the notice).
tc_swap_scenario="$PC_TOUCHPAD"$'\nbuild.x64=0x0ABC0312\ndisabled.x64=1'
tc_other="x64 SquirrowInfo.exe: build 1194684; this package replaces only $BUILD_OLD_SQUIRROW_ID"
case $TAPVERK_WINDOWS_KIND in
  wow64) TC_VERBOSE=1 TC_FIRMWARE_READ=$tc_other \
         tc_row "$TC_SWAP_ROW" 141 yes - "$tc_swap_scenario" "firmware=141" ;;
  win64) TC_VERBOSE=1 TC_FIRMWARE_READ=$tc_other \
         tc_row "$TC_SWAP_ROW" 140 yes - "$tc_swap_scenario" "touchpad=140 firmware=141" ;;
  win32) TC_VERBOSE=1 TC_FIRMWARE_READ="x86 SquirrowInfo.exe: build $BUILD_OLD_SQUIRROW_ID, the build this package replaces" \
         tc_row "$TC_SWAP_ROW" 0 yes - "$tc_swap_scenario" "" ;;
esac

# The shipped build in a plain Wine prefix of this kind: no driver, no vendor library.
pc_plain_prefix
plain_root=$PC_PLAIN_ROOT
plain() { WINEPREFIX="$plain_root/prefix" "$@"; }
# What the prefix holds: its files with size and time, and every registry value with its key,
# as the server writes them out when it ends.
prefix_state() {
  (cd "$plain_root/prefix" && find drive_c -printf 'file %p %s %T@\n'
   awk '/^\[/ { k = $0; sub(/\] [0-9]+$/, "]", k); next }
        /^(#|;;|$)/ { next }
        { print "reg " FILENAME " " k " " $0 }' ./*.reg) | sort
}
# The files and values that differ between two states, by name (what they hold left out).
changed_names() {   # state before, state after
  diff <(echo "$1") <(echo "$2") | sed -n 's/^[<>] //p' |
    sed -E 's/^(file .*) [0-9]+ [0-9.]+$/\1/; s/^(reg [^ ]+ \[.*\] ("([^"\\]|\\.)*"|@))=.*/\1/' | sort -u
}
run_plain() { (cd "$plain_root" && plain timeout 300 "$WINE" "$@") </dev/null; }
# Wine itself writes to the prefix whenever a program starts (its devices, their dates): a
# program of the prefix that does nothing shows what that is, and TapCheck may change nothing
# beyond it. The first time a program gets a console of its own (as the firmware ID tool that
# TapCheck starts does), Wine's console host writes its defaults to HKCU\Console: the first
# run starts one so.
run_plain cmd.exe /c start /wait /min cmd.exe /c exit 0 >/dev/null 2>&1; plain "$WINESERVER" -w
s0=$(prefix_state)
run_plain cmd.exe /c exit 0 >/dev/null 2>&1; plain "$WINESERVER" -w
s1=$(prefix_state)
problems=()
run_plain "$TC_SHIPPED" >"$plain_root/report.txt" 2>/dev/null
rc=$?
plain "$WINESERVER" -w
s2=$(prefix_state)
[ "$rc" = 133 ] || problems+=("exit code $rc, expected 133")
# No driver: its three checks are not run. No vendor library: touchpad 139, and the firmware
# ID tool's class is not registered (its answer 10), which the pre-check takes as 141. Windows
# version, token and power supply are Wine's and the machine's: answered, whatever they are.
tc_check_report "$plain_root/report.txt" 133 \
  "driver=133 model=- flatpad=- battery=- touchpad=139 firmware=141 windows=? elevation=? acpower=?"
# The temporary folder's own time changes with the staging folder made in it and removed.
plain_temp=$(WINEPREFIX="$plain_root/prefix" user_temp_dir)
extra=$(comm -13 <(changed_names "$s0" "$s1") <(changed_names "$s1" "$s2") |
        grep -v -x -F "file ${plain_temp#"$plain_root/prefix/"}" || true)
[ -z "$extra" ] || problems+=("the prefix changed: $(head -5 <<<"$extra" | tr '\n' ' ')")
verdict=ok
[ ${#problems[@]} -eq 0 ] || { verdict=FAIL; TC_FAILED=1; }
TC_ROWS+=("$(printf '| %-10s | %-36s | %-4s | %-4s | %5s | %-4s | %s |' "$TAPVERK_KIND_NAME" "shipped TapCheck.exe, plain prefix" 133 "$rc" "" "$verdict" "nothing left in the prefix")")
for p in "${problems[@]}"; do TC_ROWS+=("|   -> $p"); done
echo "== shipped TapCheck.exe, plain prefix"; sed '1s/^\xEF\xBB\xBF//' "$plain_root/report.txt" | tr -d '\r'

echo
printf '| %-10s | %-36s | %-4s | %-4s | %5s | %-4s | %s |\n' processor row want exit time "" "faults reported besides the verdict"
printf '%s\n' "${TC_ROWS[@]}"
if [ "$TC_FAILED" != 0 ]; then
  echo "FAIL: some reports are not what the rows require"
  exit 1
fi
echo "all reports as the rows require"
