#!/bin/bash
# Both builds of SquirrowInfo.exe: a console program for the right processor that needs nothing
# but Windows' own DLLs (the C and C++ runtimes and the thread library are linked in), and that
# binds the vendor library only at run time, from the COM server its registration names (read
# from the registry, loaded by that full path).
# Usage: check_squirrowinfo.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=${1:?usage: $0 <build-root>}
here=$(cd "$(dirname "$0")" && pwd)
rc=0
for tree in win32:i386 win64:amd64; do
  exe="$root/${tree%%:*}/infotool/SquirrowInfo.exe"
  if [ ! -f "$exe" ]; then
    echo "FAIL $exe: not built"
    rc=1
    continue
  fi
  python3 "$here/pecheck.py" check "$exe" --exe --machine "${tree##*:}" --subsystem console \
    --system-imports-only --forbid-import 'libstdc++*.dll' --forbid-import 'libgcc_s_*.dll' \
    --forbid-import 'libwinpthread*.dll' --forbid-import 'veltcom.dll' \
    --require-import 'ole32.dll!CoInitialize' --require-import 'advapi32.dll!RegQueryValueExW' \
    --require-import 'kernel32.dll!LoadLibraryExW' || rc=1
done
exit $rc
