// Runs the touchpad check in a process of its own, so that the library search starts from
// what Windows gives every new process. With a DLL name as argument it also tries to load that
// DLL by bare name before and after the check, and reports all three results in its exit code:
//   bits 0-15  the check's outcome
//   bit 16     the DLL loaded before the check
//   bit 17     the DLL loaded after the check
#include <windows.h>

#include "checks.h"

static BOOL TryLoad(LPCWSTR pszName)
{
    HMODULE h = LoadLibraryW(pszName);
    if (!h)
        return FALSE;
    FreeLibrary(h);
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    BOOL bBefore = argc > 1 && TryLoad(argv[1]);
    BOOL bNotListed = FALSE;
    UINT uOutcome = CheckTouchpad(&bNotListed);
    BOOL bAfter = argc > 1 && TryLoad(argv[1]);
    return (int)((uOutcome & 0xFFFF) | (bBefore ? 0x10000 : 0) | (bAfter ? 0x20000 : 0));
}
