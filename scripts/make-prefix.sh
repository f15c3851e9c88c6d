#!/bin/bash
# Makes a fresh Wine prefix for a test run: Japanese fonts for "Meiryo UI" and the dialog
# fonts, no crash dialog, a prefix-wide virtual desktop for GUI runs, and the substitute
# VeltCom.dll installed as the vendor's installer would (system folder + InprocServer32 key).
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
"$WINE64" wineboot -i </dev/null >/dev/null 2>&1
"$WINESERVER" -w
reg="$WINEPREFIX/../wine-settings.reg"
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
"$WINE64" regedit /S "Z:${reg//\//\\}" </dev/null >/dev/null 2>&1
veltcom="${TAPVERK_WIN64_TREE:-$TAPVERK_ROOT/build/win64}/sim/veltcom/VeltCom.dll"
if [ -f "$veltcom" ]; then
  cp "$veltcom" "$WINEPREFIX/drive_c/windows/system32/VeltCom.dll"
  "$WINE64" regsvr32 /s 'C:\windows\system32\VeltCom.dll' </dev/null >/dev/null 2>&1
fi
"$WINESERVER" -w
echo "Wine prefix ready: $WINEPREFIX"
