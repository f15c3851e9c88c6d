// The loader's calls that Windows 7 has only with its 2011 loader update, looked up at run time
// (the programs target Windows 7). Their lookup is a file of its own, so that a test can link one
// that finds none and see each program refuse such a loader.
#pragma once

#include <windows.h>

typedef BOOL(WINAPI* PFN_SetDefaultDllDirectories)(DWORD dwDirectoryFlags);
typedef PVOID(WINAPI* PFN_AddDllDirectory)(PCWSTR pszNewDirectory);
typedef BOOL(WINAPI* PFN_RemoveDllDirectory)(PVOID pvCookie);

// The address of kernel32's export pszName, or NULL where this loader lacks it.
FARPROC FindLoaderCall(LPCSTR pszName);
