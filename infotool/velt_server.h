// The vendor's API object, made by the in-process server that the class's registration names.
#pragma once

#include <windows.h>

#include "velt_api.h"

// Loads the server registered for CLSID_VeltApi in the machine's part of the classes by its
// full path and asks its class object for the API object (docs/architecture.md, "Where code is
// loaded from"). The user's part is never read: any program may write it. A relative path
// with a folder in it is refused with REGDB_E_CLASSNOTREG, since the loader would look for it
// in the current folder (velt_server_test). The caller hands *phServer to FreeVeltServer once
// every object from it has been released and COM uninitialised.
HRESULT CreateVeltApiObject(VeltApi** ppApi, HMODULE* phServer);

// Frees the server only when its DllCanUnloadNow answers S_OK; a server that still holds
// objects or runs a thread of its own stays loaded until the process ends, as COM leaves it.
void FreeVeltServer(HMODULE hServer);

// The registered server's value as written in the registration, with environment variables
// expanded and surrounding quotes removed, into pszPath (MAX_PATH characters). FALSE when the
// class is not registered or the value does not fit.
BOOL ReadVeltServerPath(LPWSTR pszPath);

// The full path the registered value pszValue means: itself when it is a full path, the
// system folder's file of that name when it is a bare file name. FALSE for anything else.
BOOL VeltServerFullPath(LPCWSTR pszValue, LPWSTR pszPath);
