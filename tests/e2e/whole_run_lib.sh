# The one library of the whole-run scripts (tests/e2e) and the benchmarks (scripts/bench.sh),
# sourced by each of them directly or through the single-run helpers (tapverk_common.sh) and the
# table of runs (preconditions_lib.sh): the Wine environment, the firmware package of the build
# tree, the simulated touchpad's scenario, the user's temporary folder and the staging entries in
# it, the deletions registered for the restart, the texts of the messages, the virtual desktop's
# size and DPI, and waiting for files that the programs under test write.
TAPVERK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$TAPVERK_ROOT/scripts/wine-env.sh"

# Ends the script that found a fault, saying which.
fail() {   # message
  echo "FAIL: $*" >&2
  exit 1
}

# The firmware package of a build tree (BUILD_* of its generated build_settings.sh), and
# PC_TOUCHPAD, the scenario of a touchpad that still runs the build this package replaces.
load_build_settings() {   # tree
  [ -f "$1/generated/build_settings.sh" ] || fail "$1/generated/build_settings.sh not built"
  source "$1/generated/build_settings.sh"
  PC_TOUCHPAD=$(touchpad_scenario "$BUILD_OLD_RAW_BUILD")
}

# The scenario text (INI lines) of one simulated touchpad reporting the given raw build.
touchpad_scenario() {   # raw-build
  printf '[device0]\nbuild=%s' "$1"
}

# Writes a scenario (INI lines) as the file the simulators read, with Windows line ends.
write_scenario() {   # file text
  printf '%s\n' "$2" | sed 's/\r$//; s/$/\r/' > "$1"
}

# The temporary folder of the prefix's user, where staging happens unless a run points TMP and
# TEMP elsewhere.
user_temp_dir() { printf '%s' "$WINEPREFIX/drive_c/users/$(id -un)/Temp"; }

# The staging entries (FWU*) of a temporary folder, sorted, one a line.
staging_entries() {   # folder
  ls "$1" 2>/dev/null | grep -i '^FWU' | sort || true
}

# Paths registered for deletion at restart (sources with an empty target), one a line.
pending_deletes() {
  # (no value at all after a restart has carried them out)
  { "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    </dev/null 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *PendingFileRenameOperations *REG_MULTI_SZ *//p' |
    awk '{ n = split($0, a, /\\0/); for (i = 1; i + 1 <= n; i += 2) if (a[i] != "" && a[i+1] == "") print a[i] }'
}

# How many staging entries are registered for deletion at the next restart.
pending_staging_count() { pending_deletes | grep -c -i 'FWU' || true; }

# The Japanese texts of the messages, exactly as the program must show them (147 is not a
# message: the reason Windows lists for the shutdown the window holds up).
message_text() {   # message id
  case $1 in
    133) printf '%s' $'System Interface Device - 0021へのアクセスに失敗しました。\n\nSystem Interface Device - 0021が有効になっていることを確認してください。' ;;
    134) printf '%s' 'ACアダプターを接続してください。' ;;
    135) printf '%s' 'アプリケーションの起動に失敗しました。' ;;
    136) printf '%s' 'この機種はサポートしていません。' ;;
    137) printf '%s' '現在のOSでは使用できません。' ;;
    138) printf '%s' 'セットアップユーティリティで「フラットパッド」が無効に設定されています。' ;;
    139) printf '%s' 'タッチパッドのデバイスが見つかりません。' ;;
    140) printf '%s' 'タッチパッドが無効に設定されています。' ;;
    141) printf '%s' 'ファームウェアのアップデートは必要ありません。' ;;
    142) printf '%s' 'バッテリーパックを装着してください。' ;;
    143) printf '%s' 'Veltrano SMBus Driverが無効に設定されています。' ;;
    144) printf '%s' '別のユーザーが実行中です。' ;;
    145) printf '%s' '「管理者として実行」を選択しないでください。' ;;
    147) printf '%s' 'タッチパッドのファームウェアをアップデート中です。パソコンの電源を切ったり、再起動したりしないでください。' ;;
    148) printf '%s' 'タッチパッドのファームウェアのアップデートがまだ実行中です。終了するまでお待ちになってから、もう一度起動してください。' ;;
    149) printf '%s' 'ファームウェアのアップデートが終了しました。Windowsを再起動してください。' ;;
  esac
}
MESSAGE_IDS="133 134 135 136 137 138 139 140 141 142 143 144 145 148 149"

# The prefix-wide virtual desktop takes its size when the desktop process starts, so the
# server is restarted around the change; it comes back persistent and warm, as the test
# session started it.
set_desktop_size() {
  "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$1" /f </dev/null >/dev/null 2>&1
  wine_server_restart
}

# The system DPI (96 = 100 %) of the prefix, as the display settings would set it: the user's
# LogPixels and the current hardware profile's font setting. Wine reads it when the server and
# the desktop start, so the server is restarted as for the desktop's size.
set_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
  "$WINE" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}

# Screen size (WxH) and DPI together, with one restart of the server.
set_screen() {   # size dpi
  set_dpi "$2"
  set_desktop_size "$1"
}

# The X window that shows Wine's virtual desktop.
desktop_xid() {
  local id i
  for i in $(seq 1 50); do
    id=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Gives Wine's virtual desktop the keyboard focus. Its X window is looked up each time: when the
# desktop's explorer ends with the last program on it and the next program starts another, an
# id found earlier names a window that is gone.
focus_desktop() {
  local id i
  for i in 1 2 3 4 5; do
    id=$(desktop_xid) || return 1
    timeout 10 xdotool windowfocus --sync "$id" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}

wait_for_file() {   # path, seconds
  local i
  for i in $(seq 1 $(( $2 * 10 ))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
