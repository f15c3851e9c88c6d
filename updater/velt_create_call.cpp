// The vendor states no calling convention for VeltCreateAPI: on i686 a cdecl export called as
// stdcall (or the other way round) leaves the stack pointer 4 bytes from where the compiler
// believes it is. This routine is where that difference may happen and where it ends. Compiled
// with a frame pointer and without sibling calls (checks.cmake; /Oy- for MSVC), and noinline,
// it reaches its local only through the frame pointer after the call, leaves through it, saves
// no callee-saved register and really calls; the volatile local makes MSVC, too, restore the
// stack pointer from the frame pointer. It must never touch the stack pointer after the call:
// velt_call_frame.sh checks the shipped code (docs/architecture.md, "The vendor library's export").
#include "velt_create_call.h"

#ifdef _MSC_VER
// The run-time stack check (/RTCs) would report, after the call, the very difference this
// routine exists to absorb.
#pragma runtime_checks("s", off)
#endif

__declspec(noinline) LONG CallVeltCreateApi(PFN_VeltCreateAPI pfnCreateApi, VeltApi** ppApi)
{
    volatile LONG lResult = pfnCreateApi(ppApi);
    return lResult;
}
