// The leftovers that earlier runs of the updater left in this user's temporary folder, as the
// updater judges them (leftovers/leftovers.h). Only read: the updater removes them when it next
// starts, unless a reflash tool of ours still runs from one of them.
#pragma once

#include <windows.h>

#include "checks.h"

// Describes the leftovers in *pReading (their names, which of them is empty, and which still
// has its reflash tool running) and returns how many there are. pszOwnFolder: TapCheck's own
// staging folder, never listed (NULL or empty: none). *pbSearched is FALSE when the temporary
// folder could not be searched through; *pReading then says so.
UINT ReadStagingLeftovers(LPCWSTR pszOwnFolder, CheckReading* pReading, BOOL* pbSearched);
