// The installed firmware build, read as the updater's version pre-check reads it, and what the
// pre-check would make of the answer.
#pragma once

#include <windows.h>

#include "checks.h"

// Stages the firmware ID tool of the machine's native processor, runs it as the pre-check
// does (and with "/Q" for another build), and removes its folder again. Returns the
// pre-check's outcome (0, 135 or 141). pszFolder receives the staging folder's path (empty when
// none was made), so that a folder kept by a tool that would not end is not listed as a leftover.
UINT ReadFirmwareVerdict(HMODULE hModule, BOOL bTouchpadNotListed, CheckReading* pReading, LPWSTR pszFolder,
                         size_t cchFolder);
