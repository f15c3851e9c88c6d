// The installed firmware build, read as the updater's version pre-check reads it, and what the
// pre-check would make of the answer.
#pragma once

#include <windows.h>

#include "checks.h"

// Stages the firmware ID tool of the machine's native processor (the x64 build on 64-bit
// Windows, whatever this program's own processor) from this program's resources into a folder
// of its own under the user's temporary folder, runs it with the pre-check's command line and
// wait, and removes the folder again. When the tool's answer is another build, it is asked
// once more ("/Q") which one. Returns the pre-check's outcome (0, 135 or 141) and describes the
// answer in *pReading. pszFolder receives the staging folder's path (empty when none was made),
// so that a folder that a tool which would not end keeps is not listed as a leftover.
UINT ReadFirmwareVerdict(HMODULE hModule, BOOL bTouchpadNotListed, CheckReading* pReading, LPWSTR pszFolder,
                         size_t cchFolder);
