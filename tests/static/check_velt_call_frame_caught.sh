#!/bin/bash
# check_symbols.sh trusts velt_call_frame_faults to see whether CallVeltCreateApi in the shipped
# i686 updater still restores the stack from its own frame. This shows it can tell: the routine
# is compiled again, in a scratch folder, with the i686 tree's own compile command for it, once
# as it is (no fault), and once without the frame pointer and with sibling calls, as a build
# that lost the file's own options would compile it (it must fail, on the stack-pointer-relative
# access after the call among others). A third disassembly, the first with one read through
# the stack pointer put after the call, must fail on that alone.
# Usage: check_velt_call_frame_caught.sh <build-root holding win32/>
set -uo pipefail
root=$(cd "${1:?usage: $0 <build-root>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/velt_call_frame.sh"
scratch=$(mktemp -d "$root/veltframe.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
rc=0
miss() { echo "FAIL $*"; rc=1; }

dir=$root/win32/updater
obj=CMakeFiles/tapverk_checks.dir
src=$(cd "$here/../.." && pwd)/updater/velt_create_call.cpp
flags() { sed -n "s/^$1 = //p" "$dir/$obj/flags.make"; }
# The build's compile command for this one source: its compiler (without the cache in front) and
# the file's own options.
command=$(grep -F -- "-o $obj/velt_create_call.cpp.obj -c" "$dir/$obj/build.make")
cxx=$(sed -n 's/.*&& \(ccache \)\{0,1\}\([^ ]*\) $(CXX_DEFINES).*/\2/p' <<<"$command")
own=$(sed -n 's/.*$(CXX_FLAGS) \(.*\) -MD .*/\1/p' <<<"$command")
if [ -z "$cxx" ] || [ -z "$own" ] || [ -z "$(flags CXX_FLAGS)" ]; then
  echo "FAIL no compile command for velt_create_call.cpp in $root/win32"
  exit 1
fi
case " $own " in *" -fno-omit-frame-pointer "*) ;; *) miss "the build compiles velt_create_call.cpp without a frame pointer: $own" ;; esac

# The routine's disassembly, compiled with the build's command and the given file options.
routine() {   # name options...
  local name=$1; shift
  # shellcheck disable=SC2046
  (cd "$dir" && $cxx $(flags CXX_DEFINES) $(flags CXX_INCLUDES) $(flags CXX_FLAGS) "$@" -c "$src" -o "$scratch/$name.o") ||
    return 1
  i686-w64-mingw32-objdump -d -C --no-show-raw-insn "$scratch/$name.o" | sed -n '/<CallVeltCreateApi(/,/^$/p'
}

# shellcheck disable=SC2086
ours=$(routine ours $own) || miss "velt_create_call.cpp does not compile with the build's command"
if faults=$(velt_call_frame_faults <<<"$ours"); then
  echo "ok   compiled as the build compiles it, the routine keeps its frame"
else
  miss "compiled as the build compiles it, the routine is faulted:"; echo "$faults" | sed 's/^/    /'
fi

frameless=$(routine frameless -fomit-frame-pointer -foptimize-sibling-calls) ||
  miss "velt_create_call.cpp does not compile without the frame pointer"
if faults=$(velt_call_frame_faults <<<"$frameless"); then
  miss "compiled without the frame pointer, the routine passed the check:"; echo "$frameless" | sed 's/^/    /'
elif ! grep -q '^stack-pointer-relative access after the call' <<<"$faults"; then
  miss "compiled without the frame pointer, its accesses through the stack pointer went unseen:"
  echo "$faults" | sed 's/^/    /'
else
  echo "ok   compiled without the frame pointer, the routine fails the check:"; echo "$faults" | sed 's/^/    /'
fi

# Ours with a read through the stack pointer after the call, its frame otherwise intact.
poked=$(awk '{ print } /\tcall +\*/ { print "  ff:\tmov    0x1c(%esp),%eax" }' <<<"$ours")
if faults=$(velt_call_frame_faults <<<"$poked"); then
  miss "a read through the stack pointer after the call passed the check"
elif [ "$(wc -l <<<"$faults")" != 1 ] || ! grep -q '^stack-pointer-relative access after the call: mov 0x1c(%esp),%eax;$' <<<"$faults"; then
  miss "a read through the stack pointer after the call was not told as such:"; echo "$faults" | sed 's/^/    /'
else
  echo "ok   one read through the stack pointer after the call fails the check: $faults"
fi
exit $rc
