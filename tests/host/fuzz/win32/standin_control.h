// What a fuzz target tells the Windows stand-in, and what it reads back from it.
#pragma once

#include <windows.h>

#include <string>

// The process heap refuses the nth allocation from now on (1 = the next one; 0 = none). It
// always refuses blocks above 2 MiB.
void StandinHeapFailAt(DWORD nAllocation);
// Blocks allocated and not freed since the program started.
long StandinHeapBlocksInUse();

// Sleeps asked for since the last reset (Sleep returns at once).
DWORD StandinSleepCount();
void StandinResetSleeps();

// Everything written to standard output since the last reset.
const std::string& StandinStdout();
void StandinResetStdout();

// CoCreateInstance answers through this function; null: REGDB_E_CLASSNOTREG.
typedef HRESULT (*PFN_STANDIN_CREATE)(REFCLSID clsid, REFIID iid, LPVOID* ppv);
void StandinSetCreateInstance(PFN_STANDIN_CREATE pfnCreate);
// CoInitialize calls minus CoUninitialize calls.
long StandinComDepth();
