# Sourced: starts what a Wine test run needs and stops it again on exit.
#   wine_session_start  - Xvfb on a free display, a persistent wineserver, the services warm
#   wine_session_stop   - both gone again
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

wine_session_start() {
  xvfb_start 1920x1080
  TAPVERK_XVFB_PID=$XVFB_PID
  wine_server_restart
}

wine_session_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  if [ -n "${TAPVERK_XVFB_PID:-}" ]; then kill "$TAPVERK_XVFB_PID" 2>/dev/null || true; fi
}
