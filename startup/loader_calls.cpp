/*
 * Resolves kernel32 exports by name in the running process.
 */
#include "loader_calls.h"

FARPROC FindLoaderCall(LPCSTR pszName)
{
    // This handle adds no reference, so it is never freed.
    HMODULE hKernel = GetModuleHandleW(L"kernel32.dll");
    return hKernel != NULL ? GetProcAddress(hKernel, pszName) : NULL;
}
