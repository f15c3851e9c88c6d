#!/bin/bash
# Both builds of TapCheck.exe, the check tool shipped beside the updater (the i686 one ships): a
# console program for the right processor that needs nothing but Windows' own DLLs and binds the
# vendor library only at run time, from its installed full path for the touchpad check; the firmware build it leaves
# to the firmware ID tool of the machine's processor, so it creates no vendor object itself (no
# CoCreateInstance). Its resources are its manifest, the updater's string table, the version
# and, of the updater's payload, only both builds of SquirrowInfo.exe (303, 304), byte for byte
# those the updater carries: no firmware image and no reflash tool. The string table is the
# updater's, text for text; the manifest asks for no elevation.
# Usage: check_tapcheck.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=${1:?usage: $0 <build-root>}
here=$(cd "$(dirname "$0")" && pwd)
rc=0
for tree in win32:i386 win64:amd64; do
  exe="$root/${tree%%:*}/checktool/TapCheck.exe"
  updater="$root/${tree%%:*}/updater/tapverk.exe"
  if [ ! -f "$exe" ] || [ ! -f "$updater" ]; then
    echo "FAIL $exe or $updater: not built"
    rc=1
    continue
  fi
  python3 "$here/pecheck.py" check "$exe" --exe --machine "${tree##*:}" --subsystem console \
    --system-imports-only --forbid-import 'libstdc++*.dll' --forbid-import 'libgcc_s_*.dll' \
    --forbid-import 'libwinpthread*.dll' --forbid-import 'veltcom.dll' \
    --require-import 'ole32.dll!CoInitializeEx' --require-import 'kernel32.dll!LoadLibraryExW' \
    --resource RT_MANIFEST:1 --resource FILE:303:0x411 --resource FILE:304:0x411 || rc=1
  PYTHONPATH="$here" python3 - "$exe" "$updater" <<'PY' || rc=1
import sys
import xml.etree.ElementTree as ET
from pecheck import PEFile

exe, updater = PEFile(sys.argv[1]), PEFile(sys.argv[2])
bad = []
kinds = sorted({r["type_name"] if isinstance(r["type_name"], str) else str(r["type_name"]) for r in exe.resources})
if kinds != sorted(["FILE", "RT_MANIFEST", "RT_STRING", "RT_VERSION"]):
    bad.append("resources of the kinds %s, expected only the manifest, strings, version and files" % kinds)
files = sorted((r["id"], r["lang"]) for r in exe.find_resources("FILE"))
if files != [(303, 0x411), (304, 0x411)]:
    bad.append("payload resources %s, expected only the firmware ID tools 303 and 304" % files)
for rid in (303, 304):
    mine_res, theirs_res = exe.find_resources("FILE", rid), updater.find_resources("FILE", rid)
    if len(mine_res) != 1 or len(theirs_res) != 1 or \
       exe.resource_bytes(mine_res[0]) != updater.resource_bytes(theirs_res[0]):
        bad.append("resource %d is not the updater's SquirrowInfo.exe" % rid)
imported = [f for dll, funcs in exe.imports.items() for f in funcs] + \
           [f for dll, funcs in exe.delay_imports.items() for f in funcs]
if "CoCreateInstance" in imported:
    bad.append("imports CoCreateInstance: the firmware build must come from the staged tool")
mine = sorted((s["id"], s["lang"], s["text"]) for s in exe.strings())
theirs = sorted((s["id"], s["lang"], s["text"]) for s in updater.strings())
if not mine or mine != theirs:
    bad.append("string table differs from the updater's: %d strings against %d" % (len(mine), len(theirs)))
doc = ET.fromstring(exe.manifest() or "<none/>")
levels = [(el.get("level"), el.get("uiAccess")) for el in doc.iter() if el.tag.split("}")[-1] == "requestedExecutionLevel"]
if levels != [("asInvoker", "false")]:
    bad.append("manifest execution level: %s" % levels)
for b in bad:
    print("FAIL %s: %s" % (exe.path, b))
if not bad:
    print("ok   %s: manifest, the updater's %d strings, the version and its two SquirrowInfo.exe only; asInvoker" % (exe.path, len(mine)))
sys.exit(1 if bad else 0)
PY
done
exit $rc
