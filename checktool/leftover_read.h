// The staging folders that earlier runs of the updater left in this user's temporary folder,
// as the updater judges them (staging_leftovers.h). Only read: the updater removes them when it
// next starts, except one whose reflash tool still runs.
#pragma once

#include <windows.h>

#include "checks.h"

// Describes the leftovers in *pReading (their names, and which of them still has its reflash
// tool running) and returns how many there are.
UINT ReadStagingLeftovers(CheckReading* pReading);
