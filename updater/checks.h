// The checks that run before anything is staged. Each returns an outcome code of the string
// table (0 = passes); RunPreconditionChecks calls them in order and stops at the first that
// fails. TapCheck calls each itself and passes a CheckReading to learn what it read; the run
// passes none. The driver channel object is the caller's; the checks only use it.
#pragma once

#include <windows.h>

namespace MiscCommon {
class CMiscCommon;
}

// Model codes this package is made for; the first 5 bytes of the model number are compared.
#define SUPPORTED_MODEL_1 "QXTW4"
#define SUPPORTED_MODEL_2 "QXTW5"
#define MODEL_CODE_LENGTH 5
#define MODEL_BUFFER_SIZE 20

// The vendor's touchpad API library, found where its installer puts it (CInstalledLibrary).
#define TOUCHPAD_LIBRARY_NAME L"VeltCom.dll"

// What one check read, as one short line of ASCII for a support engineer (the driver's
// version, the model string, the Windows version, ...).
#define CHECK_READING_CCH 160
struct CheckReading {
    WCHAR szText[CHECK_READING_CCH];
};

// Writes the formatted text into *pReading; does nothing for NULL.
void SetCheckReading(CheckReading* pReading, LPCWSTR pszFormat, ...);

// A failure of our own process rather than of the machine: Windows could not give us memory or
// resources. A check that meets one must answer 135, never blame the notebook (no driver, no
// battery, no touchpad; the fault run, test_faults.sh, holds it). OwnFailureOr gives 135 for
// such a dwError, else uOutcome.
BOOL IsOwnFailure(DWORD dwError);
UINT OwnFailureOr(DWORD dwError, UINT uOutcome);

// Opens the driver and, for a driver of 1.0.8 or later, authenticates the session. 133.
UINT CheckDriverAccess(MiscCommon::CMiscCommon& misc, CheckReading* pReading = NULL);

// The model number must begin with one of the supported codes (case-sensitive). 136.
UINT CheckModel(MiscCommon::CMiscCommon& misc, CheckReading* pReading = NULL);

// Windows 7 (6.1 SP0) or later. 137.
UINT CheckOsVersion(CheckReading* pReading = NULL);

// Refuses the full token of a user who chose Run as administrator under UAC. 145.
UINT CheckElevation(CheckReading* pReading = NULL);

// Refuses only when the driver reports the setup utility's Flat Pad option as disabled. 138.
UINT CheckFlatPadSetting(MiscCommon::CMiscCommon& misc, CheckReading* pReading = NULL);

// The vendor's touchpad stack: library present, SMBus driver not disabled, touchpad not
// switched off. 139, 143 or 140. Sets *pbTouchpadNotListed when the API lists no touchpad.
UINT CheckTouchpad(BOOL* pbTouchpadNotListed, CheckReading* pReading = NULL);
// The same check on a vendor library that the caller has loaded and frees afterwards.
UINT CheckTouchpadLibrary(HMODULE hLibrary, BOOL* pbTouchpadNotListed, CheckReading* pReading = NULL);

// A battery pack answers at index 0 or 1. 142.
UINT CheckBattery(MiscCommon::CMiscCommon& misc, CheckReading* pReading = NULL);

// Refuses to go on while the machine runs on battery. 134.
UINT CheckAcPower(CheckReading* pReading = NULL);

// All of the above, in the run sequence's order; the first failure's outcome, or 0.
UINT RunPreconditionChecks(MiscCommon::CMiscCommon& misc, BOOL* pbTouchpadNotListed);
