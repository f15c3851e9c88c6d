#!/bin/sh
# Runs one Windows program under the 64-bit Wine loader in the project's test prefix.
# Debian's `wine` front end would try the 32-bit loader first, which cannot run here.
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$here/../build/wineprefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
