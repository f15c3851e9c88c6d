// The vendor's API object, made by the in-process server that the class's registration names.
#pragma once

#include <windows.h>

#include "velt_api.h"

// Reads the server that CLSID_VeltApi is registered to (InprocServer32 of the class in the
// machine's part of the registry, HKEY_LOCAL_MACHINE\SOFTWARE\Classes, in the registry view of
// this process's processor), loads it by its full path and asks its class object for the API
// object. The user's part of the classes (HKEY_CURRENT_USER\Software\Classes) is not read: it
// is any program's to write, as COM itself ignores it for an administrator. A bare file name is
// the file in the system folder (the 32-bit one for a 32-bit process on 64-bit Windows); a
// relative path with a folder in it is refused with REGDB_E_CLASSNOTREG: the loader would look
// for it in the current folder, where a download may have put a library of that name.
// On success *ppApi holds the object and *phServer the server, which the caller hands to
// FreeVeltServer once every object from it has been released and COM uninitialised.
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
