# Sourced: starts what a Wine test run needs and stops it again on exit.
#   wine_session_start  - Xvfb on a free display, a persistent wineserver, the services warm
#   wine_session_stop   - both gone again (and the desktops' too)
#   wine_session_start N - the same, after N whole-run desktops of the x86_64 tree (below)
# Without a warm server every test pays ~3 s, and services first started by a test keep
# ctest's output pipe open until they exit.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# An X screen of the given size (WxH) on a free display, made the current DISPLAY; its
# process id in XVFB_PID.
xvfb_start() {   # size
  local n i
  for n in $(seq 91 190); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then break; fi
  done
  Xvfb :$n -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=:$n
  for i in $(seq 1 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
}

wine_session_start() {   # [desktops]: that many desktops of the x86_64 tree first (below)
  if [ -n "${1:-}" ]; then wine_desktops_start "$1" "${TAPVERK_WIN64_TREE:-$TAPVERK_ROOT/build/win64}/desktops.json"; fi
  xvfb_start 1920x1080
  TAPVERK_XVFB_PID=$XVFB_PID
  wine_server_restart
}

wine_session_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  local pid name
  for pid in ${TAPVERK_DESKTOP_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
  for name in $(env | sed -n 's/^TAPVERK_DISPLAY_\(DESKTOP[0-9]*\)=.*/\1/p'); do
    WINEPREFIX="$WINEPREFIX-${name,,}" "$WINESERVER" -k 2>/dev/null || true
    WINEPREFIX="$WINEPREFIX-${name,,}" "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX-${name,,}"
    unset "TAPVERK_DISPLAY_$name"
  done
  TAPVERK_DESKTOP_PIDS=""
  if [ -n "$TAPVERK_DESKTOP_LIST" ]; then desktop_list_write "$TAPVERK_DESKTOP_LIST" session; fi
  TAPVERK_DESKTOP_LIST=""
  if [ -n "${TAPVERK_XVFB_PID:-}" ]; then kill "$TAPVERK_XVFB_PID" 2>/dev/null || true; fi
}

# The x86_64 tree's whole runs go side by side, each on a desktop of its own: a copy of the test
# prefix (sharing its plain template, scripts/wine-env.sh) with an X screen and a warm server of
# its own, removed again when the session ends. CTest hands a whole run one of them
# (RESOURCE_GROUPS "desktops:1", cmake/testing.cmake) from the tree's list of desktops, which this
# rewrites (the session's one desktop goes back into it when the session ends), and
# scripts/wine-env.sh moves the run onto it. The tree's other tests stay on the test prefix and
# the session's screen, so no whole run shares a screen or a server with another test. Started
# by wine_session_start N, before the session's own server: the copies are taken while no server
# writes the prefix.
TAPVERK_DESKTOP_PIDS=""
TAPVERK_DESKTOP_LIST=""
desktop_list_write() {   # file, desktop names...
  local file=$1 name list=""
  shift
  for name in "$@"; do list+="${list:+, }{\"id\": \"$name\", \"slots\": 1}"; done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [%s]}]}\n' "$list" > "$file"
}
wine_desktops_start() {   # count, the tree's list of desktops (desktops.json)
  local i name display pid names=()
  for i in $(seq 1 "$1"); do
    name=desktop$i
    rm -rf "$WINEPREFIX-$name"
    cp -a "$WINEPREFIX" "$WINEPREFIX-$name"
    read -r display pid < <(export WINEPREFIX=$WINEPREFIX-$name; xvfb_start 1920x1080; wine_server_restart
                            echo "$DISPLAY $XVFB_PID")
    export "TAPVERK_DISPLAY_${name^^}=$display"
    TAPVERK_DESKTOP_PIDS+=" $pid"
    names+=("$name")
  done
  TAPVERK_DESKTOP_LIST=$2
  desktop_list_write "$TAPVERK_DESKTOP_LIST" "${names[@]}"
}
