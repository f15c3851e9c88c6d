# Sourced: the environment of every Wine run of the project. A prefix of our own inside the
# build tree, never ~/.wine; no Mono/Gecko installers; no crash dialogs (set in the prefix).
TAPVERK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$TAPVERK_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
