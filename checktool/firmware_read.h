// The installed firmware build, read in this process through the vendor API as the firmware ID
// tool reads it, and what the updater's version pre-check would make of that answer.
#pragma once

#include <windows.h>

#include "checks.h"

// Reads the build on a thread of its own and waits for it as the updater waits for the tool:
// 2 seconds when the touchpad checks found no listed touchpad, 10 minutes otherwise. Returns
// the pre-check's outcome (0, 135 or 141) and describes the answer in *pReading.
// *pbAbandoned is TRUE when the reading thread was still inside the vendor library when the
// wait ended; the process must then end without unloading that library under it.
UINT ReadFirmwareVerdict(BOOL bTouchpadNotListed, CheckReading* pReading, BOOL* pbAbandoned);
