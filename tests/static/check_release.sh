#!/bin/bash
# What a release engineer expects of the deliverables of both processors (tapverk.exe,
# SquirrowInfo.exe and TapCheck.exe): every imported function listed, all of them from Windows' own DLLs;
# ASLR with relocations, DEP, high-entropy ASLR on x86_64; no section both writable and
# executable; a version resource with a Japanese block and the one configured version.
# Usage: check_release.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=${1:?usage: $0 <build-root>}
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^TAPVERK_VERSION:STRING=//p' "$root/win64/CMakeCache.txt")
rc=0
for tree in win32 win64; do
  for exe in "$root/$tree/updater/tapverk.exe" "$root/$tree/infotool/SquirrowInfo.exe" \
             "$root/$tree/checktool/TapCheck.exe"; do
    if [ ! -f "$exe" ]; then
      echo "FAIL $exe: not built"
      rc=1
      continue
    fi
    echo "== imports of $tree/${exe##*/}"
    python3 "$here/pecheck.py" imports "$exe" | sed 's/^/   /'
    flags=(--dllchar DYNAMIC_BASE --dllchar NX_COMPAT --no-writable-code --system-imports-only)
    [ "$tree" = win64 ] && flags+=(--dllchar HIGH_ENTROPY_VA)
    python3 "$here/pecheck.py" check "$exe" "${flags[@]}" || rc=1
    PYTHONPATH="$here" python3 - "$exe" "$version" <<'PY' || rc=1
import sys
from pecheck import PEFile

exe, version = sys.argv[1], sys.argv[2]
pe = PEFile(exe)
bad = []
# ASLR needs the base relocations to be kept in the file.
if pe.characteristics & 0x0001:
    bad.append("relocations stripped (RELOCS_STRIPPED)")
if pe.directory(5)[1] == 0:
    bad.append("no base relocation table")
info = pe.version_info()
if not info:
    bad.append("no version resource")
else:
    strings = info.get("strings", {})
    block = strings.get("041104B0") or strings.get("041104b0")
    if block is None:
        bad.append("no Japanese (041104B0) string block: %s" % sorted(strings))
    else:
        for key in ("FileVersion", "ProductVersion", "ProductName", "FileDescription", "OriginalFilename"):
            if not block.get(key):
                bad.append("version block lacks %s" % key)
        if block.get("FileVersion") != version or block.get("ProductVersion") != version:
            bad.append("version %s/%s, configured %s" % (block.get("FileVersion"), block.get("ProductVersion"), version))
    if info.get("file_version") != version or info.get("product_version") != version:
        bad.append("fixed version %s/%s, configured %s" % (info.get("file_version"), info.get("product_version"), version))
for b in bad:
    print("FAIL %s: %s" % (exe, b))
if not bad:
    print("OK   %s: relocations kept, version %s in a Japanese block" % (exe, version))
sys.exit(1 if bad else 0)
PY
  done
done
exit $rc
