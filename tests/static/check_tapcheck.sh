#!/bin/bash
# Both builds of TapCheck.exe, the check tool shipped beside the updater: a console program for
# the right processor that needs nothing but Windows' own DLLs and binds the vendor library only
# at run time (through COM, and by name for the touchpad check); it carries no payload and no
# program of ours (its resources are its manifest, the updater's string table and the version);
# the string table is the updater's, text for text; the manifest asks for no elevation; it
# imports no call that deletes, moves or registers a file for deletion (it lists an earlier
# run's leftovers and removes nothing).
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
    --require-import 'ole32.dll!CoCreateInstance' --resource RT_MANIFEST:1 || rc=1
  PYTHONPATH="$here" python3 - "$exe" "$updater" <<'PY' || rc=1
import sys
import xml.etree.ElementTree as ET
from pecheck import PEFile

exe, updater = PEFile(sys.argv[1]), PEFile(sys.argv[2])
bad = []
kinds = sorted({r["type_name"] if isinstance(r["type_name"], str) else str(r["type_name"]) for r in exe.resources})
if kinds != sorted(["RT_MANIFEST", "RT_STRING", "RT_VERSION"]):
    bad.append("resources of the kinds %s, expected only the manifest, strings and version" % kinds)
mine = sorted((s["id"], s["lang"], s["text"]) for s in exe.strings())
theirs = sorted((s["id"], s["lang"], s["text"]) for s in updater.strings())
if not mine or mine != theirs:
    bad.append("string table differs from the updater's: %d strings against %d" % (len(mine), len(theirs)))
removers = {"DeleteFileW", "DeleteFileA", "RemoveDirectoryW", "RemoveDirectoryA", "MoveFileW", "MoveFileA",
            "MoveFileExW", "MoveFileExA", "SHFileOperationW", "SHFileOperationA"}
imported = sorted({str(f) for fs in exe.imports.values() for f in fs} & removers)
if imported:
    bad.append("imports what removes files: %s" % ", ".join(imported))
doc = ET.fromstring(exe.manifest() or "<none/>")
levels = [(el.get("level"), el.get("uiAccess")) for el in doc.iter() if el.tag.split("}")[-1] == "requestedExecutionLevel"]
if levels != [("asInvoker", "false")]:
    bad.append("manifest execution level: %s" % levels)
for b in bad:
    print("FAIL %s: %s" % (exe.path, b))
if not bad:
    print("ok   %s: manifest, the updater's %d strings and the version only; asInvoker; removes no file" % (exe.path, len(mine)))
sys.exit(1 if bad else 0)
PY
done
exit $rc
