# Sourced: one whole run of tapverk_sim.exe (or tapverk.exe) in the Wine prefix of the current
# wine session, on a simulated notebook described by an INI scenario, driven and watched from
# outside, and the table of such runs. Used by tests/e2e/test_preconditions.sh,
# tests/e2e/test_machine_faults.sh, scripts/run.sh and scripts/bench.sh; what it shares with the
# single-run scripts is in whole_run_lib.sh.
#
#   pc_init <win64-tree>      finds the programs and helpers; makes a work folder; sets
#                             PC_TOUCHPAD, the scenario of a touchpad this package updates
#   pc_row <name> <message-id|0> <staged yes|no|cutN> <driver record|-> <scenario INI text>
#       Runs once and checks the outcome. Staged cutN: staging began and stopped after N files
#       (registered for deletion at restart where the token may: pc_token_registers), and the
#       firmware ID tool never ran. Options through the environment of the call:
#         PC_FLOW=happy        notice, Yes, progress, completion, Yes (screenshots to PC_SHOTS)
#         PC_FLOW=notice-no    notice, then No
#         PC_FLOW=killed       notice, then the program is killed: its staging folder is left
#                              behind (its name in PC_LEFT afterwards)
#         PC_FLOW=killed-flashing  notice, Yes, and the program is killed once its reflash tool
#                              has started: the tool runs on in the folder left behind (PC_LEFT)
#         PC_FLOW=given-up     notice, Yes, and once the reflash tool has started the window is
#                              sent its update time-out, OK on the failure page: a program that
#                              links a short wait for the tool (PC_EXE) then ends by itself, the
#                              tool running on in the folder left behind (PC_LEFT)
#         PC_AT_NOTICE=cmd     with PC_FLOW=killed: runs cmd while the notice is shown, before
#                              the kill
#         PC_GONE="names"      the staging entries an earlier run left that this run must
#                              remove (every other entry that was there must stay)
#         PC_WINE_VERSION=v    Wine reports Windows version v to this program only
#         PC_NO_VENDOR_LIBRARY=1  the system folder's VeltCom.dll (under WOW64 both of them) is
#                              taken away for the run and a copy is planted in the current
#                              folder instead
#         PC_SLOW_INFOTOOL=1   the vendor's class is registered to a server that hangs for 30 s,
#                              so the firmware ID tool hangs
#         PC_EXE=path          another program (the shipped tapverk.exe); PC_NO_SCENARIO=1 runs
#                              it without the simulator's environment
#         PC_PREFIX=path       runs in that Wine prefix instead of the session's
#         PC_TEMP_DIR=path     the user's temporary folder is this (Unix) folder for the run:
#                              TMP and TEMP of the user's environment in the registry point to it
#         PC_VERBOSE=1         prints each step as it happens
#         PC_PLANTED=1         started as from a downloads folder: the program is copied into
#                              the row's current folder, which also holds the plants
#                              (pc_plant); no plant may run but those its empty-entry twin
#                              loads too, and the tree's SquirrowInfo.exe is started the same way
#         PC_ONLY=regex        runs only the rows whose name matches
#   pc_skip <name> <reason>   a row that cannot run on this machine, with the reason
#   pc_report                 prints the table; returns non-zero when a row failed
#   pc_cleanup                undoes what a row that was cut short left changed in the prefix

# The simulated driver's record of a run, one request a line (| between lines): what every
# session begins with, the Flat Pad query, the first battery query, the session's end, and the
# whole record of a run that passes every check.
PC_HS='SESSION probe|SESSION Ini1|SESSION Ini2 ok|SESSION Ini3 ok'
PC_FP='CAPSULE 0x11/0x01 item=0x8002 status=0 seq=0'
PC_B0='CAPSULE 0x42/0x02 idx=0 status=0 seq=1'
PC_END='END_SESSION'
PC_PASSED="$PC_HS|GET_MODEL|$PC_FP|$PC_B0|$PC_END"
# What every run that opens its window asks first: neither the system nor the display may sleep
# (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), and it hears of a shutdown before
# every other application (level 0x3FF, no flags); the simulated notebook's record, sorted.
PC_AWAKE=$'execution_state=0x80000003 before any window\nshutdown_parameters=0x3FF 0x0 before any window'

source "$(dirname "${BASH_SOURCE[0]}")/whole_run_lib.sh"

# A downloads folder that a drive-by download filled: under the names of what our programs load
# or start, files that only mark that they were loaded (<name>.loaded) or run (<name>.ran),
# built in tests/win/e2e_tools. The libraries are the vendor's and those that Windows' own DLLs
# load by bare name at run time in what our programs do (the start-up's preload list, and what
# Wine was seen to load for the window, the shell and COM); Wine is told to prefer a native copy
# of each name (pc_plant_overrides), so that the search order alone decides.
PC_PLANT_DLLS="VeltCom uxtheme dwmapi cryptbase cryptsp rsaenh version propsys apphelp userenv profapi oleacc
  clbcatq sspicli secur32 ntmarta windowscodecs imm32 shcore oleaut32 actxprxy msctf textinputframework"
pc_plant() {   # folder [names to leave out, one a line]
  local name
  for name in $PC_PLANT_DLLS; do
    grep -qix "$name.dll" <<<"${2:-}" || cp "$PC_PLANT_DLL" "$1/$name.dll"
  done
  for name in cmd.exe shutdown.exe shutdown.com; do cp "$PC_PLANT_EXE" "$1/$name"; done
  for name in shutdown.bat shutdown.cmd; do printf '@echo %%* > "%%~f0.ran"\r\n' >"$1/$name"; done
}
pc_plant_overrides() { printf '%s;%s=n,b' "$WINEDLLOVERRIDES" "$(tr -s ' \n' ',' <<<"$PC_PLANT_DLLS" | sed 's/,$//')"; }
# The plants of a folder that were loaded or run, one name a line.
pc_plant_marks() {   # folder
  local f
  for f in "$1"/*.loaded "$1"/*.ran; do [ -e "$f" ] && basename "${f%.*}"; done | sort -u
}
# The names a program's import table has Wine load before its first instruction, which no code
# of ours can keep from the program's folder (on Windows they are KnownDLLs or their
# dependencies): the plants that its empty-entry twin (tests/e2e/empty_entry_twin.py), started
# from a planted folder of its own, loads. Into PC_TWIN_NAMES. Those plants are left out of the
# program's own folder (pc_plant's second argument): a library without the exports its importers
# need would end the program before it shows what it loads later. For the same reason a plant
# the twin loads can stop its start before later imports are loaded: the twin runs again
# without the names found, until it finds no more.
pc_plant_twin() {   # program, work folder
  local dir="$2/twin" name round found
  name=$(basename "$1")
  PC_TWIN_NAMES=""
  for round in 1 2 3 4 5 6; do
    rm -rf "$dir"
    mkdir -p "$dir"
    pc_plant "$dir" "$PC_TWIN_NAMES"
    python3 "$PC_ROOT/tests/e2e/empty_entry_twin.py" "$1" "$dir/$name" || { PC_TWIN_NAMES="(no twin)"; return 1; }
    (cd "$dir" && WINEDLLOVERRIDES=$(pc_plant_overrides) timeout 120 "$WINE" "$dir/$name") </dev/null >/dev/null 2>&1
    found=$(pc_plant_marks "$dir")
    [ -n "$found" ] || break
    PC_TWIN_NAMES=$(printf '%s\n%s\n' "$PC_TWIN_NAMES" "$found" | grep . | sort -u)
  done
}
# Adds to the caller's problems each plant of the folder that was loaded or run; the row notes
# the names that the twin excused.
pc_plant_verdict() {   # folder, what
  local name ran
  ran=$(pc_plant_marks "$1")
  for name in $ran; do
    grep -qx "$name" <<<"$PC_TWIN_NAMES" && continue
    problems+=("$2: the plant $name was $([[ $name == *.dll ]] && echo loaded || echo run) ($(head -1 "$1/$name".* | tr -d '\r'))")
  done
  PC_ROWS_NOTE+=("$2: loaded for its import table by its empty-entry twin, not planted for it: $(paste -sd, <<<"${PC_TWIN_NAMES:-none}" | sed 's/,/, /g')")
  pc_say "$2: plants that ran: $(paste -sd' ' <<<"${ran:-none}")"
}

pc_init() {
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY: run inside a wine session (scripts/wine-session.sh)"; return 1; }
  PC_TREE=$1
  PC_SIM_EXE="$PC_TREE/updater/tapverk_sim.exe"
  PC_PROBE="$PC_TREE/tests/win/checks/e2e_probe.exe"
  # The hanging server stands in for the vendor's class, which the staged firmware ID tool of
  # the machine's processor creates: x64 under WOW64.
  if [ "$TAPVERK_TOOLS_ARCH" = x64 ]; then
    PC_SLOW_DLL="$PC_TREE/../win64/tests/win/checks/SlowApi.dll"
  else
    PC_SLOW_DLL="$PC_TREE/../win32/tests/win/checks/SlowApi.dll"
  fi
  PC_RECORDER="$PC_TREE/tests/win/updater/record_args.exe"
  PC_VELTCOM_BUILT="$PC_TREE/sim/veltcom/VeltCom.dll"
  PC_PLANT_DLL="$PC_TREE/tests/win/e2e_tools/plant_library.dll"
  PC_PLANT_EXE="$PC_TREE/tests/win/e2e_tools/plant_program.exe"
  PC_POST="$PC_TREE/tests/win/e2e_tools/window_post.exe"
  PC_INFOTOOL="$PC_TREE/infotool/SquirrowInfo.exe"
  PC_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  PC_WINDOW_CLASS=$(sed -n 's/^#define MAIN_WINDOW_CLASS L"\(.*\)"$/\1/p' "$PC_ROOT/updater/ui/main_window_class.h")
  local f
  for f in "$PC_SIM_EXE" "$PC_PROBE" "$PC_SLOW_DLL" "$PC_RECORDER" "$PC_VELTCOM_BUILT" "$PC_PLANT_DLL" "$PC_PLANT_EXE" "$PC_POST" \
           "$PC_INFOTOOL"; do
    [ -f "$f" ] || { echo "FAIL: $f not built"; return 1; }
  done
  load_build_settings "$PC_TREE"   # BUILD_* and PC_TOUCHPAD
  # The copy that the updater's own processor loads: the 32-bit one of 64-bit Windows lives in
  # the 32-bit system folder.
  # The firmware ID tool's, of the machine's processor, is PC_SYS_VELTCOM_TOOLS where it is
  # another one.
  PC_SYS_VELTCOM_TOOLS=""
  if [ "$TAPVERK_WINDOWS_KIND" = wow64 ]; then
    PC_SYS_VELTCOM="$WINEPREFIX/drive_c/windows/syswow64/VeltCom.dll"
    PC_SYS_VELTCOM_TOOLS="$WINEPREFIX/drive_c/windows/system32/VeltCom.dll"
  else
    PC_SYS_VELTCOM="$WINEPREFIX/drive_c/windows/system32/VeltCom.dll"
  fi
  [ -f "$PC_SYS_VELTCOM" ] || { echo "FAIL: the prefix has no VeltCom.dll (scripts/make-prefix.sh)"; return 1; }
  PC_TEMP=$(user_temp_dir)
  mkdir -p "$PC_TEMP"
  PC_CLSID=$(sed -n 's/^TAPVERK_VELT_CLSID:STRING=//p' "$PC_TREE/CMakeCache.txt")
  PC_CLSID_KEY="HKLM\\Software\\Classes\\CLSID\\$PC_CLSID\\InprocServer32"
  PC_WORK=$(mktemp -d)
  # The system folder's "shutdown", where the restart's command interpreter finds it, is the
  # tests' recorder (scripts/make-prefix.sh): it records its arguments instead of restarting.
  cmp -s "$PC_RECORDER" "${PC_SYS_VELTCOM%/*}/shutdown.exe" ||
    { echo "FAIL: the prefix's shutdown.exe is not the recorder (scripts/make-prefix.sh)"; return 1; }
  PC_ROWS=()
  PC_FAILED=0
  PC_N=0
  PC_SAVED_SERVER=""
  PC_SAVED_VELTCOM=""
  PC_SAVED_VELTCOM_TOOLS=""
  PC_SET_VERSION=""
  PC_SAVED_ENV=""
  PC_SKIPPED=0
}

pc_cleanup() {
  if [ -n "$PC_SAVED_VELTCOM" ] && [ -f "$PC_SAVED_VELTCOM" ]; then
    mv -f "$PC_SAVED_VELTCOM" "$PC_SYS_VELTCOM"
    PC_SAVED_VELTCOM=""
  fi
  if [ -n "$PC_SAVED_VELTCOM_TOOLS" ] && [ -f "$PC_SAVED_VELTCOM_TOOLS" ]; then
    mv -f "$PC_SAVED_VELTCOM_TOOLS" "$PC_SYS_VELTCOM_TOOLS"
    PC_SAVED_VELTCOM_TOOLS=""
  fi
  if [ -n "$PC_SAVED_SERVER" ]; then
    "$WINE" reg add "$PC_CLSID_KEY" /ve /t REG_SZ /d "$PC_SAVED_SERVER" /f </dev/null >/dev/null 2>&1
    PC_SAVED_SERVER=""
  fi
  if [ -n "$PC_SET_VERSION" ]; then
    "$WINE" reg delete "HKCU\\Software\\Wine\\AppDefaults\\$PC_SET_VERSION" /f </dev/null >/dev/null 2>&1
    PC_SET_VERSION=""
  fi
  if [ -n "$PC_SAVED_ENV" ]; then
    "$WINE" reg delete 'HKCU\Environment' /v TMP /f </dev/null >/dev/null 2>&1
    "$WINE" reg delete 'HKCU\Environment' /v TEMP /f </dev/null >/dev/null 2>&1
    "$WINE" regedit /S "$(winpath "$PC_SAVED_ENV")" </dev/null >/dev/null 2>&1
    PC_SAVED_ENV=""
  fi
  [ -n "${PC_WORK:-}" ] && rm -rf "$PC_WORK"
}

# Points TMP and TEMP of the user's environment at a folder; Wine builds a program's
# environment from these when the program starts, and GetTempPathW answers with TMP. The
# values before are kept in an export that pc_cleanup imports again. The name may hold any
# characters, so it goes in through a registry file in UTF-16.
pc_set_temp() {   # unix folder, work folder of the row
  local v
  "$WINE" reg export 'HKCU\Environment' "$(winpath "$2/environment.reg")" /y </dev/null >/dev/null 2>&1 || return 1
  PC_SAVED_ENV="$2/environment.reg"
  v=$(winpath "$1"); v=${v//\\/\\\\}; v=${v//\"/\\\"}
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n"TEMP"="%s"\r\n"TMP"="%s"\r\n' "$v" "$v" |
    { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$2/temp.reg"
  "$WINE" regedit /S "$(winpath "$2/temp.reg")" </dev/null >/dev/null 2>&1
}

pc_say() { [ -n "${PC_VERBOSE:-}" ] && echo "  $*"; return 0; }

# Whether the scenario's token may register deletions at restart, as Windows decides it and
# the simulated notebook plays it (sim/notebook/sim_notebook.h): only with administrator rights
# in effect, which a limited token (the default: a normal start under user account control)
# lacks. Without a scenario the program meets Wine, which lets everyone.
pc_token_registers() {   # scenario text
  [ -n "${PC_NO_SCENARIO:-}" ] && return 0
  tr -d '\r' <<<"$1" | awk -F= '/^\[/ { t = ($0 == "[token]"); next }
    t && $1 == "admin" { a = $2 } t && $1 == "elevation" { e = $2 }
    END { if (a != "") exit !(a + 0); exit !((e == "" ? 3 : e) != 3) }'
}

# Writes the staging entries of the temporary folder every 50 ms until killed. Bash builtins
# only: a loop that starts programs 20 times a second takes a good share of an emulated
# processor, enough to push the tools the updater times past their time-outs.
pc_watch_staging() {
  local fd f
  shopt -s nullglob nocaseglob
  exec {fd}<> <(:)
  while :; do
    for f in "$PC_TEMP"/FWU*; do printf '%s\n' "${f##*/}"; done
    read -r -t 0.05 -u "$fd" || true
  done
}

# The scenario with the driver's record file and the vendor library's call log added.
pc_write_scenario() {   # ini, scenario text, record path, log path
  write_scenario "$1" "$(PC_REC=$(winpath "$3") PC_LOG=$(winpath "$4") awk '
    { print }
    /^\[driver\]$/ { print "record=" ENVIRON["PC_REC"]; d = 1 }
    /^\[api\]$/    { print "log=" ENVIRON["PC_LOG"]; a = 1 }
    END {
      if (!d) { print "[driver]"; print "record=" ENVIRON["PC_REC"] }
      if (!a) { print "[api]"; print "log=" ENVIRON["PC_LOG"] }
    }' <<<"$2")"
}

pc_probe() { "$WINE" "$PC_PROBE" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

pc_screenshot() {   # file
  local xid
  xid=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1 || true)
  if [ -n "$xid" ]; then
    import -display "$DISPLAY" -window "$xid" "$1" 2>/dev/null
  else
    import -display "$DISPLAY" -window root "$1" 2>/dev/null
  fi
  pc_say "screenshot: $1"
}

# The changes to the prefix that the row's options ask for (PC_WINE_VERSION for the program
# <exe>, PC_NO_VENDOR_LIBRARY with the copy planted in <row folder>/cwd, PC_SLOW_INFOTOOL);
# pc_cleanup undoes them.
pc_prepare_prefix() {   # exe, row folder
  if [ -n "${PC_WINE_VERSION:-}" ]; then
    PC_SET_VERSION=$(basename "$1")
    "$WINE" reg add "HKCU\\Software\\Wine\\AppDefaults\\$PC_SET_VERSION" /v Version /t REG_SZ \
      /d "$PC_WINE_VERSION" /f </dev/null >/dev/null 2>&1
  fi
  if [ -n "${PC_NO_VENDOR_LIBRARY:-}" ]; then
    PC_SAVED_VELTCOM="$2/VeltCom.dll.saved"
    mv "$PC_SYS_VELTCOM" "$PC_SAVED_VELTCOM"
    # A machine without the vendor's driver has neither processor's library.
    if [ -n "$PC_SYS_VELTCOM_TOOLS" ]; then
      PC_SAVED_VELTCOM_TOOLS="$2/VeltCom.dll.tools.saved"
      mv "$PC_SYS_VELTCOM_TOOLS" "$PC_SAVED_VELTCOM_TOOLS"
    fi
    cp "$PC_VELTCOM_BUILT" "$2/cwd/VeltCom.dll"   # planted where the user started the program
  fi
  if [ -n "${PC_SLOW_INFOTOOL:-}" ]; then
    PC_SAVED_SERVER=$("$WINE" reg query "$PC_CLSID_KEY" /ve </dev/null 2>/dev/null | tr -d '\r' |
                      sed -n 's/.*REG_SZ[[:space:]]*//p')
    [ -n "$PC_SAVED_SERVER" ] || PC_SAVED_SERVER='C:\windows\system32\VeltCom.dll'
    "$WINE" reg add "$PC_CLSID_KEY" /ve /t REG_SZ /d "$(winpath "$PC_SLOW_DLL")" /f </dev/null >/dev/null 2>&1
  fi
}

# Yes on the notice page, then the wait for the reflash tool to start (its scenario's runs=).
pc_yes_until_tool() {   # scenario ini
  pc_probe click yes >/dev/null; pc_say "pressed Yes"
  local t
  for t in $(seq 1 600); do tr -d '\r' <"$1" | grep -q '^runs=' && return 0; sleep 0.1; done
  return 1
}

pc_row() {
  local name=$1 want=$2 staged=$3 record=$4 scenario=$5
  if [ -n "${PC_ONLY:-}" ] && ! grep -q -E "$PC_ONLY" <<<"$name"; then
    return 0
  fi
  PC_N=$((PC_N + 1))
  local w="$PC_WORK/row$PC_N" problems=() shown="none" exe=${PC_EXE:-$PC_SIM_EXE}
  if [ -n "${PC_PREFIX:-}" ]; then
    local -x WINEPREFIX=$PC_PREFIX
    local PC_TEMP
    PC_TEMP=$(user_temp_dir)
  fi
  [ -n "${PC_TEMP_DIR:-}" ] && local PC_TEMP=$PC_TEMP_DIR
  mkdir -p "$w/cwd"
  local ini="$w/scenario.ini"
  pc_write_scenario "$ini" "$scenario" "$w/driver.txt" "$w/velt.log"
  pc_say "row $PC_N: $name"

  pc_prepare_prefix "$exe" "$w"
  if [ -n "${PC_TEMP_DIR:-}" ]; then
    pc_set_temp "$PC_TEMP_DIR" "$w" || problems+=("the user's environment could not be saved; the temporary folder was not changed")
  fi

  local before_entries before_pending
  before_entries=$(staging_entries "$PC_TEMP")
  before_pending=$(pending_staging_count)

  # Everything that ever appears in the temporary folder while the program runs.
  pc_watch_staging >"$w/seen" 2>/dev/null &
  local poller=$!

  local envs=()
  if [ -z "${PC_NO_SCENARIO:-}" ]; then
    envs=(TAPVERK_SIM_NOTEBOOK="$(winpath "$ini")" VELTSIM_SCENARIO="$(winpath "$ini")"
          TAPVERK_SLOW_API_MARK="$(winpath "$w/slow-api-entered")")
  fi
  if [ -n "${PC_PLANTED:-}" ]; then
    pc_plant_twin "$exe" "$w"
    cp "$exe" "$w/cwd/"
    exe="$w/cwd/$(basename "$exe")"
    pc_plant "$w/cwd" "$PC_TWIN_NAMES"
    envs+=(WINEDLLOVERRIDES="$(pc_plant_overrides)")
  fi
  ( cd "$w/cwd" && exec env "${envs[@]}" TAPVERK_TEST_RECORD="$(winpath "$w/restart.txt")" \
      "$WINE" "$exe" ) </dev/null >"$w/out.txt" 2>&1 &
  local pid=$!
  pc_say "started $(basename "$exe")"

  # Drive it.
  local state
  case ${PC_FLOW:-} in
    happy)
      if state=$(pc_probe page notice 120000); then
        pc_say "notice page: $state"
        [ -n "${PC_SHOTS:-}" ] && pc_screenshot "$PC_SHOTS/1-notice.png"
        pc_probe click yes >/dev/null; pc_say "pressed Yes"
        if state=$(pc_probe page updating 30000); then
          sleep 1.5   # the bar steps once a second
          state=$(pc_probe page updating 1000) || true
          pc_say "progress page: $state"
          [ -n "${PC_SHOTS:-}" ] && pc_screenshot "$PC_SHOTS/2-progress.png"
        else
          problems+=("no progress page ($state)")
        fi
        if state=$(pc_probe page completed 300000); then
          pc_say "completion page: $state"
          [ -n "${PC_SHOTS:-}" ] && pc_screenshot "$PC_SHOTS/3-completed.png"
          pc_probe click yes >/dev/null; pc_say "pressed Yes"
        else
          problems+=("no completion page ($state)")
        fi
      else
        problems+=("no notice page ($state)")
      fi
      ;;
    notice-no)
      if state=$(pc_probe page notice 120000); then
        pc_say "notice page: $state"
        pc_probe click no >/dev/null; pc_say "pressed No"
      else
        problems+=("no notice page ($state)")
      fi
      ;;
    killed)
      if state=$(pc_probe page notice 120000); then
        pc_say "notice page: $state"
        [ -n "${PC_AT_NOTICE:-}" ] && $PC_AT_NOTICE
        kill -9 "$pid" 2>/dev/null; pc_say "killed"
      else
        problems+=("no notice page ($state)")
      fi
      ;;
    killed-flashing)
      if state=$(pc_probe page notice 120000); then
        pc_say "notice page: $state"
        if pc_yes_until_tool "$ini"; then
          kill -9 "$pid" 2>/dev/null; pc_say "killed while the reflash tool runs"
        else
          problems+=("the reflash tool did not start after Yes")
        fi
      else
        problems+=("no notice page ($state)")
      fi
      ;;
    given-up)
      if state=$(pc_probe page notice 120000); then
        pc_say "notice page: $state"
        if pc_yes_until_tool "$ini"; then
          # The update time-out's timer (IDT_UPDATE_TIMEOUT), as no user can send it.
          "$WINE" "$PC_POST" "$PC_WINDOW_CLASS" 0x0113 10 </dev/null >/dev/null 2>&1 ||
            problems+=("no window to send the update time-out to")
          local t
          for t in $(seq 1 300); do pc_probe click ok >/dev/null && break; sleep 0.1; done
          pc_say "pressed OK on the failure page while the tool runs"
        else
          problems+=("the reflash tool did not start after Yes")
        fi
      else
        problems+=("no notice page ($state)")
      fi
      ;;
  esac
  if [ "$want" != 0 ]; then
    if pc_probe msgbox "$(winpath "$w/msg.txt")" 120000 >/dev/null; then
      shown=$(sed -n '2,$p' "$w/msg.txt")
      pc_say "message box: $(head -1 "$w/msg.txt") / $shown"
    fi
  fi

  # The program ends by itself now; a message box nobody expected would keep it waiting. A wait
  # of the flow that met a dialog box instead of the window (the probe names it and closes it,
  # exit code 3) has failed the row already: the program gets a few seconds only.
  local i end_wait=60
  [[ ${problems[*]:-} == *"unexpected box"* ]] && end_wait=5
  for i in $(seq 1 $((end_wait * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    if pc_probe msgbox "$(winpath "$w/late.txt")" 1000 >/dev/null; then
      problems+=("unexpected message: $(sed -n '2,$p' "$w/late.txt" | tr '\n' ' ')")
      shown="(unexpected) $(sed -n '2,$p' "$w/late.txt")"
    else
      problems+=("still running after $end_wait s")
    fi
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  kill "$poller" 2>/dev/null; wait "$poller" 2>/dev/null
  pc_cleanup_row

  # The message.
  if [ "$want" != 0 ]; then
    local expected actual
    expected=$(printf 'Quillmore\n%s' "$(message_text "$want")")
    actual=$(cat "$w/msg.txt" 2>/dev/null)
    [ "$actual" = "$expected" ] || problems+=("message: expected $want, read back '$(tr '\n' ' ' <<<"$actual")'")
  fi

  # Staged or not, and gone afterwards.
  local new_seen after_entries after_pending
  new_seen=$(sort -u "$w/seen" | comm -13 <(echo "$before_entries") - | grep . || true)
  after_entries=$(staging_entries "$PC_TEMP")
  after_pending=$(pending_staging_count)
  local staged_seen=no registers=0
  if [ -n "$new_seen" ] || [ "$after_pending" -gt "$before_pending" ]; then staged_seen=yes; fi
  pc_token_registers "$scenario" && registers=1
  if [ "$staged" = no ]; then
    [ -z "$new_seen" ] || problems+=("a staging folder appeared: $new_seen")
    [ "$after_pending" -eq "$before_pending" ] || problems+=("delete-at-restart registrations added")
    ! grep -q '^CreateApi com' "$w/velt.log" 2>/dev/null || problems+=("the firmware ID tool ran")
  elif [[ $staged == cut* ]]; then
    [ -n "$new_seen" ] || problems+=("no staging folder appeared")
    [ "$after_pending" -eq $((before_pending + ${staged#cut} * registers)) ] ||
      problems+=("$((after_pending - before_pending)) delete-at-restart registrations added, expected $((${staged#cut} * registers))")
    ! grep -q '^CreateApi com' "$w/velt.log" 2>/dev/null || problems+=("the firmware ID tool ran")
  else
    [ -n "$new_seen" ] || problems+=("no staging folder appeared")
    if [ "$registers" = 1 ]; then
      [ "$after_pending" -gt "$before_pending" ] || problems+=("no delete-at-restart registration")
    else
      [ "$after_pending" -eq "$before_pending" ] ||
        problems+=("delete-at-restart registrations added on a token that Windows refuses them")
    fi
  fi
  # What is left, and what an earlier run left that this one removed.
  local left gone
  left=$(comm -13 <(echo "$before_entries") <(echo "$after_entries") | grep . || true)
  gone=$(comm -23 <(echo "$before_entries") <(echo "$after_entries") | grep . || true)
  if [[ ${PC_FLOW:-} == killed* || ${PC_FLOW:-} == given-up ]]; then
    PC_LEFT=$left
    [ "$(grep -c . <<<"$left")" = 1 ] || problems+=("the killed run left [$(tr '\n' ' ' <<<"$left")], expected its one staging folder")
  else
    [ -z "$left" ] || problems+=("left behind: $(tr '\n' ' ' <<<"$left")")
  fi
  local want_gone
  want_gone=$(tr ' ' '\n' <<<"${PC_GONE:-}" | grep . | sort || true)
  [ "$gone" = "$want_gone" ] ||
    problems+=("removed of what was there before: [$(tr '\n' ' ' <<<"$gone")], expected [$(tr '\n' ' ' <<<"$want_gone")]")

  # Which processor's builds ran. The updater loads the vendor library of its own processor;
  # the firmware ID tool and the reflash tool that it stages are the machine's (x64 under
  # WOW64). The substitutes write each load and start down.
  local own_arch=x86 loads builds="" arch conv prog
  [ "$TAPVERK_WINDOWS_KIND" = win64 ] && own_arch=x64
  loads=$(tr -d '\r' 2>/dev/null <"$w/velt.log" | sed -n 's/^Load //p' | sort -u)
  while read -r arch conv prog; do
    [ -n "$arch" ] || continue
    builds+="${builds:+, }$prog $arch"
    case $prog in
      SquirrowInfo.exe) [ "$arch" = "$TAPVERK_TOOLS_ARCH" ] || problems+=("the staged SquirrowInfo.exe was the $arch build") ;;
      *) [ "$arch" = "$own_arch" ] || problems+=("$prog loaded the $arch VeltCom.dll") ;;
    esac
  done <<<"$loads"
  if [ "$staged" = yes ] && [ -z "${PC_SLOW_INFOTOOL:-}" ] &&
     ! grep -q "^Load $TAPVERK_TOOLS_ARCH [a-z]* SquirrowInfo.exe" <<<"$(tr -d '\r' 2>/dev/null <"$w/velt.log")"; then
    problems+=("no $TAPVERK_TOOLS_ARCH SquirrowInfo.exe ran")
  fi
  local reflash_ran
  reflash_ran=$(tr -d '\r' <"$ini" | sed -n 's/^ran=//p')
  [ -n "$reflash_ran" ] && builds+="${builds:+, }reflash tool $reflash_ran"
  local pressed_yes=
  case ${PC_FLOW:-} in happy|killed-flashing|given-up) pressed_yes=1 ;; esac
  if [ -n "$pressed_yes" ] && [ "$reflash_ran" != "$TAPVERK_TOOLS_ARCH" ]; then
    problems+=("the reflash tool that ran: '${reflash_ran:-none}', expected $TAPVERK_TOOLS_ARCH")
  fi
  # Only Yes on the notice page starts the reflash tool.
  if [ -z "$pressed_yes" ] && [ -n "$reflash_ran" ]; then
    problems+=("the reflash tool ran ($reflash_ran) without Yes on the notice page")
  fi
  [ -n "$builds" ] && pc_say "builds that ran: $builds"

  # What the run asked of the power manager and the shutdown order, as the simulated notebook
  # wrote it down: before its window showed, in a run that opened one; not at all in a run
  # refused before that.
  if [ -z "${PC_NO_SCENARIO:-}" ] && [ "$(basename "$exe")" = "$(basename "$PC_SIM_EXE")" ]; then
    local awake
    awake=$(tr -d '\r' <"$ini" | awk '/^\[/ { s = ($0 == "[awake]"); next } s && /=/' | sort)
    [ -n "$awake" ] && pc_say "kept awake: $(paste -sd';' <<<"$awake")"
    if [ -n "${PC_FLOW:-}" ]; then
      [ "$awake" = "$PC_AWAKE" ] ||
        problems+=("kept awake: expected [$(paste -sd';' <<<"$PC_AWAKE")], recorded [$(paste -sd';' <<<"$awake")]")
    elif [ "$want" != 0 ] && [ -n "$awake" ]; then
      problems+=("a run refused before its window asked to be kept awake: $(paste -sd';' <<<"$awake")")
    fi
  fi

  PC_ROWS_NOTE=()
  if [ -n "${PC_PLANTED:-}" ]; then
    pc_plant_verdict "$w/cwd" "$(basename "$exe")"
    # The firmware ID tool started by hand from such a folder: it reads the touchpad's build.
    local info_dir="$w/info" info_rc info_out
    mkdir -p "$info_dir/cwd"
    pc_plant_twin "$PC_INFOTOOL" "$info_dir"
    cp "$PC_INFOTOOL" "$info_dir/cwd/"
    pc_plant "$info_dir/cwd" "$PC_TWIN_NAMES"
    info_out=$(cd "$info_dir/cwd" && VELTSIM_SCENARIO="$(winpath "$ini")" WINEDLLOVERRIDES="$(pc_plant_overrides)" \
               timeout 120 "$WINE" "$info_dir/cwd/SquirrowInfo.exe" /Q </dev/null 2>/dev/null | tr -d '\r')
    info_rc=$?
    [ "$info_out" = "Squirrow ID: $BUILD_NEW_SQUIRROW_ID" ] ||
      problems+=("SquirrowInfo.exe /Q from the planted folder printed '$info_out' (exit code $info_rc)")
    pc_plant_verdict "$info_dir/cwd" SquirrowInfo.exe
  fi

  # What reached the driver.
  local got="-"
  if [ "$record" != "-" ]; then
    got=$(tr -d '\r' <"$w/driver.txt" 2>/dev/null | sed 's/^END_SESSION id=0x[0-9A-Fa-f]*$/END_SESSION/' | paste -sd'|')
    [ "$got" = "$record" ] || problems+=("driver record: expected '$record', got '$got'")
    pc_say "requests that reached the driver: ${got:-none}"
  fi

  # The restart: only the happy path asks for it, with the fixed command.
  if [ "${PC_FLOW:-}" = happy ]; then
    local restart
    restart=$(tr -d '\r' <"$w/restart.txt" 2>/dev/null)
    [ "$restart" = "shutdown.exe|/r /f /t 0" ] || problems+=("restart command: '$restart'")
    pc_say "restart command issued: $restart"
  elif [ -e "$w/restart.txt" ]; then
    problems+=("a restart was started")
  fi
  # Under software emulation a process takes longer to start than the 2 s that the pre-check
  # gives a touchpad that is not listed, so there the tool may be cut off before it hangs.
  if [ -n "${PC_SLOW_INFOTOOL:-}" ] && [ ! -e "$w/slow-api-entered" ]; then
    if [ -n "${TAPVERK_IN_GUEST:-}" ]; then
      pc_say "the firmware ID tool was cut off before it reached the vendor library (emulated machine)"
    else
      problems+=("the firmware ID tool never reached the vendor library")
    fi
  fi

  local verdict=ok
  if [ ${#problems[@]} -gt 0 ]; then
    verdict=FAIL
    PC_FAILED=1
  fi
  local msgcol=$want
  [ "$want" = 0 ] && msgcol="none"
  local shown_id="none"
  if [ "$shown" != none ]; then
    shown_id="?"
    local id
    for id in $MESSAGE_IDS; do
      [ "$shown" = "$(message_text $id)" ] && shown_id=$id
    done
  fi
  local recdesc=$got
  [ "$record" = "-" ] && recdesc="(real driver: none present)"
  [ -z "$recdesc" ] && recdesc="(no request)"
  PC_ROWS+=("$(printf '| %-10s | %-34s | %-8s | %-6s | %-6s | %-4s | %-62s | %s |' "$TAPVERK_KIND_NAME" "$name" "$msgcol" "$shown_id" "$staged_seen" "$verdict" "${builds:--}" "$recdesc")")
  local p
  for p in "${problems[@]}"; do PC_ROWS+=("|   -> $p"); done
  for p in "${PC_ROWS_NOTE[@]}"; do PC_ROWS+=("|      $p"); done
  pc_say "$verdict"
  unset PC_FLOW PC_WINE_VERSION PC_NO_VENDOR_LIBRARY PC_SLOW_INFOTOOL PC_EXE PC_NO_SCENARIO PC_SHOTS PC_PREFIX \
    PC_TEMP_DIR PC_GONE PC_PLANTED PC_AT_NOTICE 2>/dev/null || true
  return 0
}

# The table of whole runs, one call of <row-function> per row with pc_row's arguments (and the
# row's options in the environment of the call): test_preconditions.sh passes pc_row, the check
# tool's table (test_tapcheck.sh) its own. PC_SHOT_DIR: where the happy path's screenshots go.
# The last argument lists what the check tool must report for the row besides its verdict:
# every check that refuses (check=message id), each check it cannot run (check=-), the
# firmware line's answer; pc_row does not look at it. Two rows have more than one fault: the
# whole run shows only the first, the check tool all of them.
pc_table() {   # row-function
  local row=$1
  local nb_records="CAPSULE 0x42/0x02 idx=0 status=1 seq=1|CAPSULE 0x42/0x02 idx=1 status=1 seq=2"
  local no_session="model=- flatpad=- battery=-"
  #      name                    message  staged  driver record (| between lines)          scenario
  #                                                                                        check tool's faults
  "$row" "no device interface"    133 no  ""                                       $'[driver]\npresent=0' \
                                                                                   "driver=133 $no_session"
  "$row" "failed handshake"       133 no  "SESSION probe|SESSION Ini1|SESSION Ini2 ok|SESSION Ini3 bad-confirm|$PC_END" \
                                                                                   $'[driver]\nbad_confirm=1' \
                                                                                   "driver=133 $no_session"
  # A driver without sessions cannot answer the battery query either (the run never asks).
  "$row" "driver 1.0.7"           136 no  ""                                       $'[driver]\nversion=1.0.7.0' \
                                                                                   "model=136 battery=142"
  "$row" "model QXTW3"            136 no  "$PC_HS|GET_MODEL|$PC_END"               $'[driver]\nmodel=QXTW3N12345J' \
                                                                                   "model=136"
  "$row" "model in lower case"    136 no  "$PC_HS|GET_MODEL|$PC_END"               $'[driver]\nmodel=qxtw5n12345j' \
                                                                                   "model=136"
  PC_WINE_VERSION=vista \
  "$row" "Windows Vista"          137 no  "$PC_HS|GET_MODEL|$PC_END"               "$PC_TOUCHPAD" \
                                                                                   "windows=137"
  "$row" "elevated token"         145 no  "$PC_HS|GET_MODEL|$PC_END"               $'[token]\nelevation=2' \
                                                                                   "elevation=145"
  "$row" "flat pad off"           138 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[driver]\nflatpad_values=0,0,0,0' \
                                                                                   "flatpad=138"
  # The vendor's class is registered to the library that is gone: the firmware ID tool cannot
  # create the API object (its answer 10), which the pre-check takes as "not needed".
  PC_NO_VENDOR_LIBRARY=1 \
  "$row" "no vendor library"      139 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        "$PC_TOUCHPAD" \
                                                                                   "touchpad=139 firmware=141"
  # The touchpad of these two has no build (0): no counted ID, the tool's answer 7.
  "$row" "SMBus driver disabled"  143 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[device0]\nsmbus=1' \
                                                                                   "touchpad=143 firmware=141"
  "$row" "touchpad switched off"  140 no  "$PC_HS|GET_MODEL|$PC_FP|$PC_END"        $'[device0]\ndisabled=1' \
                                                                                   "touchpad=140 firmware=141"
  "$row" "no battery"             142 no  "$PC_HS|GET_MODEL|$PC_FP|$nb_records|$PC_END" \
                                                                                   "$PC_TOUCHPAD"$'\n[driver]\nbattery0=1\nbattery1=1' \
                                                                                   "battery=142"
  "$row" "on battery"             134 no  "$PC_PASSED"                             "$PC_TOUCHPAD"$'\n[power]\nac=0' \
                                                                                   "acpower=134"
  "$row" "no battery, on battery" 142 no  "$PC_HS|GET_MODEL|$PC_FP|$nb_records|$PC_END" \
                                                                                   "$PC_TOUCHPAD"$'\n[driver]\nbattery0=1\nbattery1=1\n[power]\nac=0' \
                                                                                   "battery=142 acpower=134"
  "$row" "model QXTW3, elevated, touchpad off" 136 no "$PC_HS|GET_MODEL|$PC_END"   "$PC_TOUCHPAD"$'\ndisabled=1\n[driver]\nmodel=QXTW3N12345J\n[token]\nelevation=2' \
                                                                                   "model=136 elevation=145 touchpad=140"
  "$row" "other firmware build"   141 yes "$PC_PASSED"                             $'[device0]\nbuild=0x0ABC0312' \
                                                                                   "firmware=141"
  # The flash takes a few seconds, so that the progress page can be seen.
  PC_FLOW=happy PC_SHOTS="${PC_SHOT_DIR:-}" \
  "$row" "happy path to restart"  0   yes "$PC_PASSED"                             "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=4000' \
                                                                                   ""
  # Started as a new user would, from a downloads folder full of plants: the whole update to the
  # restart, which the system folder's shutdown records; no plant runs.
  PC_FLOW=happy PC_PLANTED=1 \
  "$row" "started from a downloads folder with planted files" 0 yes "$PC_PASSED"   "$PC_TOUCHPAD"$'\n[reflash]\nduration_ms=1000' \
                                                                                   ""
  PC_FLOW=notice-no PC_SLOW_INFOTOOL=1 \
  "$row" "touchpad not listed, tool hangs" 0 yes "$PC_PASSED"                      $'[api]\ndevices=0' \
                                                                                   ""
}

# The rows whose path depends on the processor that runs them, for the i686 kinds that repeat
# only those: the vendor library found by name in the system folder, the tools of the machine's
# processor staged and started (the firmware build read by the vendor library's own build).
PC_PROCESSOR_ROWS='^(no vendor library|other firmware build|happy path to restart|touchpad not listed, tool hangs|started from a downloads folder with planted files)$'

pc_skip() {   # name reason
  if [ -n "${PC_ONLY:-}" ] && ! grep -q -E "$PC_ONLY" <<<"$1"; then
    return 0
  fi
  PC_N=$((PC_N + 1))
  PC_SKIPPED=$((PC_SKIPPED + 1))
  PC_ROWS+=("$(printf '| %-10s | %-34s | %-8s | %-6s | %-6s | %-4s | %-62s | %s |' "$TAPVERK_KIND_NAME" "$1" "-" "-" "-" "SKIP" "-" "-")")
  PC_ROWS+=("|   -> not run: $2")
  pc_say "SKIP: $2"
}

# A plain Wine prefix of the tree's kind for the shipped builds: no driver, no vendor library,
# nothing of ours. pc_plain_prefix makes it in $PC_PLAIN_ROOT/prefix, a copy of the fresh
# prefix that scripts/make-prefix.sh kept (a new one where a prefix made before it has none);
# pc_plain_prefix_remove ends its server and removes it (the scripts' traps call it however
# they end).
PC_PLAIN_ROOT=""
pc_plain_prefix() {
  PC_PLAIN_ROOT=$(mktemp -d)
  if [ -d "$TAPVERK_PLAIN_TEMPLATE" ]; then
    cp -a "$TAPVERK_PLAIN_TEMPLATE" "$PC_PLAIN_ROOT/prefix"
  else
    WINEPREFIX="$PC_PLAIN_ROOT/prefix" "$WINE" wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$PC_PLAIN_ROOT/prefix" "$WINESERVER" -w
  fi
}
pc_plain_prefix_remove() {
  [ -n "$PC_PLAIN_ROOT" ] || return 0
  WINEPREFIX="$PC_PLAIN_ROOT/prefix" "$WINESERVER" -k 2>/dev/null
  rm -rf "$PC_PLAIN_ROOT"
  PC_PLAIN_ROOT=""
}

pc_cleanup_row() {
  local work=$PC_WORK
  PC_WORK=""   # keep the work folder; undo only the prefix changes
  pc_cleanup
  PC_WORK=$work
}

pc_report() {
  echo
  printf '| %-10s | %-34s | %-8s | %-6s | %-6s | %-4s | %-62s | %s |\n' "processor" "run" "expected" "shown" "staged" "" "builds that ran (program and processor)" "requests that reached the driver"
  printf '|%s|\n' "-------------------------------------------------------------------------------------------------------------------------------------------------------------------------------"
  printf '%s\n' "${PC_ROWS[@]}"
  echo
  if [ "$PC_FAILED" != 0 ]; then
    echo "FAIL: some runs did not end as they must"
    return 1
  fi
  if [ "$PC_SKIPPED" != 0 ]; then
    echo "$PC_SKIPPED of $PC_N runs could not run on this machine (SKIP); the others ended as they must"
  else
    echo "all $PC_N runs ended as they must"
  fi
  return 0
}
