#!/bin/bash
# The deliverables of both processors ship without symbols, and each has its symbol file beside
# it (<file>.debug, the file as linked): the binary carries no symbol table and no debug
# section; the symbol file holds the very code and data the binary carries, at the same
# addresses, and resolves an address of ours to its function and source file. In the shipped
# i686 updater the routine that calls the vendor's export still keeps the frame it relies on
# (velt_create_call.cpp, velt_call_frame.sh): the unused-code removal and the stripping must not
# have changed it.
# Usage: check_symbols.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=${1:?usage: $0 <build-root>}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/velt_call_frame.sh"
rc=0
problem() { echo "FAIL $*"; rc=1; }

for tree in win32:i686 win64:x86_64; do
  triple=${tree##*:}-w64-mingw32
  for entry in updater/tapverk.exe:wWinMain:tapverk_main.cpp infotool/SquirrowInfo.exe:wmain:main.cpp \
               checktool/TapCheck.exe:wmain:tapcheck_main.cpp; do
    IFS=: read -r rel func source <<<"$entry"
    exe="$root/${tree%%:*}/$rel"
    sym="$exe.debug"
    if [ ! -f "$exe" ] || [ ! -f "$sym" ]; then
      problem "$exe: the binary or its symbol file $sym is missing"
      continue
    fi
    python3 "$here/pecheck.py" check "$exe" --stripped || rc=1

    PYTHONPATH="$here" python3 - "$exe" "$sym" <<'PY' || rc=1
import sys
from pecheck import PEFile

exe, sym = PEFile(sys.argv[1]), PEFile(sys.argv[2])
bad = []
if sym.symbol_count == 0:
    bad.append("the symbol file has no symbols")

def loaded(pe):
    # The sections of the program, by address: all but the symbol file's debug sections.
    return {s["virtual_address"]: s for s in pe.sections if not s["full_name"].startswith(".debug")}

a, b = loaded(exe), loaded(sym)
if sorted(a) != sorted(b):
    bad.append("sections at %s, the symbol file's at %s" % (sorted(a), sorted(b)))
for va in sorted(set(a) & set(b)):
    sa, sb = a[va], b[va]
    size = min(sa["virtual_size"], sa["raw_size"])
    da = exe.data[sa["raw_pointer"]:sa["raw_pointer"] + size]
    db = sym.data[sb["raw_pointer"]:sb["raw_pointer"] + size]
    # Stripped, a long name keeps its first eight characters (.eh_frame becomes .eh_fram).
    if (sa["full_name"], sa["virtual_size"]) != (sb["full_name"][:8], sb["virtual_size"]) or da != db:
        bad.append("section %s differs from the symbol file's" % sa["name"])
if exe.image_base != sym.image_base or exe.directory(9) != sym.directory(9):
    bad.append("image base or TLS directory differs from the symbol file's")
for m in bad:
    print("FAIL %s: %s" % (exe.path, m))
if not bad:
    print("ok   %s: the symbol file holds its %d sections byte for byte, with %d symbols"
          % (exe.path, len(a), sym.symbol_count))
sys.exit(1 if bad else 0)
PY

    # An address of ours resolves through the symbol file alone.
    addr=$("$triple-nm" "$sym" | awk -v f="$func" '$2 == "T" && ($3 == f || $3 ~ "^_" f "(@[0-9]+)?$") {print $1; exit}')
    if [ -z "$addr" ]; then
      problem "$sym: no symbol for $func"
      continue
    fi
    where=$("$triple-addr2line" -f -C -e "$sym" "0x$addr" | tr '\n' ' ')
    if [[ "$where" =~ ^$func(@[0-9]+)?\ .*/$source:[0-9]+ ]]; then
      echo "ok   0x$addr in $rel resolves to $where"
    else
      problem "0x$addr ($func) in $sym resolves to '$where', not to $func in $source"
    fi
  done
done

# The vendor export's caller in the shipped i686 updater: the disassembly at its address in the
# stripped file, found through the symbol file.
exe="$root/win32/updater/tapverk.exe"
if [ -f "$exe.debug" ]; then
  read -r start stop < <(i686-w64-mingw32-nm -n -C "$exe.debug" | awk '
      found && $2 ~ /^[tT]$/ && $1 != start {print start, $1; exit}
      /CallVeltCreateApi\(/ && $2 ~ /^[tT]$/ {found = 1; start = $1}')
  if [ -z "${start:-}" ]; then
    problem "$exe.debug: no CallVeltCreateApi"
  else
    disassembly=$(i686-w64-mingw32-objdump -d --no-show-raw-insn --start-address="0x$start" --stop-address="0x$stop" "$exe")
    if faults=$(velt_call_frame_faults <<<"$disassembly"); then
      echo "ok   CallVeltCreateApi at 0x$start in the shipped i686 tapverk.exe: frame pointer, a real call, nothing through the stack pointer after it, leave"
    else
      problem "CallVeltCreateApi at 0x$start no longer restores the stack from its frame:"
      echo "$faults" | sed 's/^/    /'
      echo "$disassembly" | sed -n 's/^ *[0-9a-f]*:\t/      /p'
    fi
  fi
fi
exit $rc
