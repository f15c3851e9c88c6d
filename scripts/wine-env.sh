# Sourced: the environment of every Wine run of the project. A prefix of our own, never
# ~/.wine; no Mono/Gecko installers; no crash dialogs (set in the prefix).
#
# TAPVERK_WINDOWS_KIND says which Windows the programs under test meet:
#   win64  x86_64 programs in a 64-bit prefix (the default)
#   wow64  i686 programs in a 64-bit prefix with 32-bit support: the shipped program on 64-bit
#          Windows, where it stages the x64 tools
#   win32  i686 programs in a 32-bit prefix: 32-bit Windows, where it stages the x86 tools
# Each kind has its own prefix under TAPVERK_WINE_DIR (build/ unless set: the 32-bit guest puts
# them on its own disk).
TAPVERK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TAPVERK_WINDOWS_KIND="${TAPVERK_WINDOWS_KIND:-win64}"
TAPVERK_WINE_DIR="${TAPVERK_WINE_DIR:-$TAPVERK_ROOT/build}"
case $TAPVERK_WINDOWS_KIND in
  win64)
    TAPVERK_KIND_PREFIX=$TAPVERK_WINE_DIR/wineprefix
    TAPVERK_KIND_NAME=x86_64
    TAPVERK_TOOLS_ARCH=x64 ;;
  wow64)
    TAPVERK_KIND_PREFIX=$TAPVERK_WINE_DIR/wineprefix-wow64
    TAPVERK_KIND_NAME=i686-WOW64
    TAPVERK_TOOLS_ARCH=x64 ;;
  win32)
    TAPVERK_KIND_PREFIX=$TAPVERK_WINE_DIR/wineprefix-win32
    TAPVERK_KIND_NAME=i686-Win32
    TAPVERK_TOOLS_ARCH=x86
    export WINEARCH=win32 ;;
  *) echo "unknown TAPVERK_WINDOWS_KIND '$TAPVERK_WINDOWS_KIND' (win64, wow64 or win32)" >&2; return 1 ;;
esac
# A test to which CTest gave a desktop of its own (wine_desktops_start, scripts/wine-session.sh)
# runs on that desktop's copy of the prefix and on its X screen; what it starts inherits both.
if [ -z "${TAPVERK_DESKTOP:-}" ] && [[ ${CTEST_RESOURCE_GROUP_0_DESKTOPS:-} =~ ^id:(desktop[0-9]+), ]]; then
  export TAPVERK_DESKTOP=${BASH_REMATCH[1]}
  export WINEPREFIX=$TAPVERK_KIND_PREFIX-$TAPVERK_DESKTOP
  tapverk_desktop_display=TAPVERK_DISPLAY_${TAPVERK_DESKTOP^^}
  export DISPLAY=${!tapverk_desktop_display:?no X screen for $TAPVERK_DESKTOP}
fi
export WINEPREFIX="${WINEPREFIX:-$TAPVERK_KIND_PREFIX}"
# The prefix as wineboot left it, before anything of ours went in: scripts/make-prefix.sh keeps
# a copy here, and the tables' plain prefixes (tests/e2e/preconditions_lib.sh) start from it.
# A desktop's copy of the test prefix shares the test prefix's template, which nothing writes.
if [ -n "${TAPVERK_DESKTOP:-}" ]; then
  TAPVERK_PLAIN_TEMPLATE="$TAPVERK_KIND_PREFIX-plain"
else
  TAPVERK_PLAIN_TEMPLATE="$WINEPREFIX-plain"
fi
# Where the i686 kinds run side by side (scripts/test-i686.sh), each has an X screen of its own,
# named in TAPVERK_DISPLAY_WOW64 or TAPVERK_DISPLAY_WIN32.
tapverk_kind_display=TAPVERK_DISPLAY_${TAPVERK_WINDOWS_KIND^^}
[ -z "${!tapverk_kind_display:-}" ] || export DISPLAY=${!tapverk_kind_display}
export WINEDEBUG="${WINEDEBUG:--all}"
# shutdown.exe=n: in the test prefix the system folders' shutdown.exe is the tests' recorder
# (scripts/make-prefix.sh), which Wine would otherwise pass over for its built-in one.
export WINEDLLOVERRIDES="mscoree,mshtml=;shutdown.exe=n"
# The loader that starts every program of the prefix. Debian's `wine` front end would try the
# 32-bit loader first, which cannot run on every machine; in a 64-bit prefix the 64-bit loader
# hands 32-bit programs to the 32-bit one itself.
if [ "$TAPVERK_WINDOWS_KIND" = win32 ]; then
  export WINE=/usr/lib/wine/wine
else
  export WINE=/usr/lib/wine/wine64
fi
export WINESERVER=/usr/lib/wine/wineserver

# Z:\ path of a Unix path, for the Windows side.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A fresh wineserver that stays up between programs (persistent), with the prefix's services
# started: every later program then starts warm.
wine_server_restart() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
}
