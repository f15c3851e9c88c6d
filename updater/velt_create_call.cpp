// The vendor states no calling convention for VeltCreateAPI. On x86_64 there is only one; on
// i686 a cdecl export called as stdcall leaves its pointer argument on the stack, and a
// stdcall export called as cdecl has it removed twice: either way the stack pointer after the
// call is 4 bytes away from where the compiler believes it is, and code that then reaches its
// locals or saved registers through the stack pointer reads wrong slots and returns through a
// wrong address.
//
// This routine is where that difference may happen and where it ends. Its file is compiled
// with a frame pointer and without sibling calls (checks.cmake; /Oy- for MSVC), so that:
//   - after the call it reaches its local only through the frame pointer, never the stack
//     pointer;
//   - it leaves through the frame pointer (leave, or mov esp,ebp; pop ebp), which puts the
//     stack pointer back where its frame began, whatever the callee removed;
//   - it saves no callee-saved register that would have to be popped back from a misplaced
//     stack; the callee keeps ebx, esi, edi and ebp under either convention;
//   - it really calls: a tail jump would hand the difference straight to our caller.
// The volatile local gives the routine stack space of its own: with that MSVC, too, restores
// the stack pointer from the frame pointer rather than assuming it. Inlined into its caller
// the routine would lose the frame that contains the difference, hence noinline. The i686
// disassembly is in docs/architecture.md.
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
