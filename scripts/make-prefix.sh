#!/bin/bash
# Makes a fresh Wine prefix for a test run, of the Windows kind in TAPVERK_WINDOWS_KIND
# (scripts/wine-env.sh): Japanese fonts for "Meiryo UI" and the dialog fonts, no crash dialog,
# a prefix-wide virtual desktop for GUI runs, and the substitute VeltCom.dll installed as the
# vendor's installer would: system folder and InprocServer32 key, on 64-bit Windows once per
# processor (the 32-bit build in the 32-bit system folder and the 32-bit registry view). The
# tests' recording shutdown.exe (tests/win/updater/record_args.exe) stands in for Windows' own in
# each system folder, where the restart's interpreter finds it; wine-env.sh tells Wine to run
# that file rather than its built-in shutdown.exe.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$TAPVERK_PLAIN_TEMPLATE"
mkdir -p "$(dirname "$WINEPREFIX")"
"$WINE" wineboot -i </dev/null >/dev/null 2>&1
"$WINESERVER" -w
# A fresh prefix costs minutes under emulation, a copy seconds: the tables' plain prefixes are
# copies of this one, taken before our settings and the vendor library go in.
cp -a "$WINEPREFIX" "$TAPVERK_PLAIN_TEMPLATE"
# Beside the prefix, one per prefix: scripts/test-i686.sh makes two prefixes at once.
reg="$WINEPREFIX-settings.reg"
cat > "$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"Meiryo UI"="IPAGothic"
"Meiryo"="IPAGothic"
"MS UI Gothic"="IPAGothic"
"Yu Gothic UI"="IPAGothic"
"MS Shell Dlg"="IPAGothic"
"MS Shell Dlg 2"="IPAGothic"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1920x1080"
REG
regedit_all() {   # reg-file: both registry views, so 32-bit programs see the fonts too
  "$WINE" regedit /S "$1" </dev/null >/dev/null 2>&1
  if [ "$TAPVERK_WINDOWS_KIND" = wow64 ]; then
    "$WINE" 'C:\windows\syswow64\regedit.exe' /S "$1" </dev/null >/dev/null 2>&1
  fi
}
regedit_all "Z:${reg//\//\\}"

install_veltcom() {   # tree, system folder
  local dll="$1/sim/veltcom/VeltCom.dll" clsid
  [ -f "$dll" ] || { echo "missing $dll" >&2; exit 1; }
  cp "$dll" "$WINEPREFIX/drive_c/windows/$2/VeltCom.dll"
  "$WINE" "C:\\windows\\$2\\regsvr32.exe" /s "C:\\windows\\$2\\VeltCom.dll" </dev/null >/dev/null 2>&1
  # Then by its bare name, as a driver installer may register it (the file in the system folder
  # of the registry view's processor): the firmware ID tool's tests run on that registration.
  clsid=$(sed -n 's/^TAPVERK_VELT_CLSID:STRING=//p' "$1/CMakeCache.txt")
  "$WINE" "C:\\windows\\$2\\reg.exe" add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /t REG_SZ \
    /d VeltCom.dll /f </dev/null >/dev/null 2>&1
}
install_recorder() {   # tree, system folder
  local recorder="$1/tests/win/updater/record_args.exe"
  [ -f "$recorder" ] || { echo "missing $recorder" >&2; exit 1; }
  cp "$recorder" "$WINEPREFIX/drive_c/windows/$2/shutdown.exe"
}
win64_tree="${TAPVERK_WIN64_TREE:-$TAPVERK_ROOT/build/win64}"
win32_tree="${TAPVERK_WIN32_TREE:-$TAPVERK_ROOT/build/win32}"
case $TAPVERK_WINDOWS_KIND in
  win64) install_veltcom "$win64_tree" system32; install_recorder "$win64_tree" system32 ;;
  wow64) install_veltcom "$win64_tree" system32; install_veltcom "$win32_tree" syswow64
         install_recorder "$win64_tree" system32; install_recorder "$win32_tree" syswow64 ;;
  win32) install_veltcom "$win32_tree" system32; install_recorder "$win32_tree" system32 ;;
esac
"$WINESERVER" -w
echo "Wine prefix ready ($TAPVERK_WINDOWS_KIND): $WINEPREFIX"
