// The scenario of the substitute VeltCom.dll: an INI file named by VELTSIM_SCENARIO, read
// again on every call. README.md lists the keys.
#pragma once

#include <windows.h>

#include "build_settings.h"

#define VELTSIM_SCENARIO_ENV L"VELTSIM_SCENARIO"

// The processor this build of a substitute (this library, the reflash tool) was made for, as
// their records name it: whole runs check which build of each ran, e.g. under WOW64.
#if defined(_M_X64) || defined(__x86_64__)
#define VELTSIM_PROCESSOR "x64"
#elif defined(_M_IX86) || defined(__i386__)
#define VELTSIM_PROCESSOR "x86"
#else
#error "The substitutes are built for x86 and x64 only."
#endif

// How this build of the library exports VeltCreateAPI. The vendor names no convention, so a
// second build (VELTSIM_EXPORT_CDECL) exports it as cdecl, the other one it might really have.
#ifdef VELTSIM_EXPORT_CDECL
#define VELTSIM_EXPORT_CALL      __cdecl
#define VELTSIM_EXPORT_CALL_NAME "cdecl"
#else
#define VELTSIM_EXPORT_CALL      WINAPI
#define VELTSIM_EXPORT_CALL_NAME "stdcall"
#endif

// Raw build of the one touchpad played when no scenario is named: the build the package
// replaces.
#define VELTSIM_DEFAULT_BUILD BUILD_OLD_RAW_BUILD

namespace VeltSim {

// A number from the [api] section, or lDefault when the key is missing or not a number.
LONG ApiValue(LPCWSTR pszKey, LONG lDefault);

// A text from the [api] section into pszValue (cchValue characters), empty when it is missing.
void ApiText(LPCWSTR pszKey, LPWSTR pszValue, DWORD cchValue);

// A number from the [device<iDevice>] section (iDevice counts from 0).
LONG DeviceValue(int iDevice, LPCWSTR pszKey, LONG lDefault);

// How many devices the scenario has.
int DeviceCount();

// Appends one line to the call log, when the scenario names one. Before the first line that
// this load of the library writes to a log comes "Load <processor> <convention> <program>".
void Log(LPCSTR pszFormat, ...);

}  // namespace VeltSim
