# Sourced by the window's whole-run scripts: the Wine environment, the virtual desktop's size,
# and waiting for files that the programs under test write.
TAPVERK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$TAPVERK_ROOT/scripts/wine-env.sh"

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

fail() { echo "FAIL: $*" >&2; exit 1; }
