// The API and device objects of the substitute VeltCom.dll.
#pragma once

#include <windows.h>

#include "velt_api.h"

namespace VeltSim {

// Objects alive in this module, and threads of its own still running, for DllCanUnloadNow.
extern volatile LONG g_cObjects;
extern volatile LONG g_cThreads;

// A new API object with one reference, or E_FAIL when the scenario says creation fails.
// pszHow names the way it was asked for in the call log ("com" or "export").
HRESULT CreateApi(LPCSTR pszHow, VeltApi** ppApi);

}  // namespace VeltSim
