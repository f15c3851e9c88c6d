// The scenario of the substitute VeltCom.dll: an INI file named by VELTSIM_SCENARIO, read
// again on every call. README.md lists the keys.
#pragma once

#include <windows.h>

#define VELTSIM_SCENARIO_ENV L"VELTSIM_SCENARIO"

// Raw build of the one touchpad played when no scenario is named (Squirrow ID 1734509).
#define VELTSIM_DEFAULT_BUILD 0x076D071A

namespace VeltSim {

// A number from the [api] section, or lDefault when the key is missing or not a number.
LONG ApiValue(LPCWSTR pszKey, LONG lDefault);

// A number from the [device<iDevice>] section (iDevice counts from 0).
LONG DeviceValue(int iDevice, LPCWSTR pszKey, LONG lDefault);

// How many devices the scenario has.
int DeviceCount();

// Appends one line to the call log, when the scenario names one.
void Log(LPCSTR pszFormat, ...);

}  // namespace VeltSim
