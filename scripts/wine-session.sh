# Sourced: starts what a Wine test run needs and stops it again on exit.
#   wine_session_start  - Xvfb on a free display, a persistent wineserver, the services warm
#   wine_session_stop   - both gone again
# Without a warm server every test pays ~3 s, and services first started by a test keep
# ctest's output pipe open until they exit.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

wine_session_start() {
  local n
  for n in $(seq 91 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then break; fi
  done
  Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  TAPVERK_XVFB_PID=$!
  export DISPLAY=:$n
  local i
  for i in $(seq 1 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() {
  "$WINESERVER" -k 2>/dev/null || true
  if [ -n "${TAPVERK_XVFB_PID:-}" ]; then kill "$TAPVERK_XVFB_PID" 2>/dev/null || true; fi
}
