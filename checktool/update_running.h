// Whether an update runs on this machine now, as the updater's first steps would find it: a
// copy of the updater (its two mutexes) or a reflash tool of ours that an earlier run left
// writing. While one runs TapCheck touches nothing that the update uses.
#pragma once

#include <windows.h>

#include "checks.h"

// What ReadRunningUpdate found.
#define UPDATE_NONE          0  // nothing runs: the checks may go on
#define UPDATE_SAME_SESSION  1  // the updater runs in this session: a second start ends without a word
#define UPDATE_REFUSED       2  // *puOutcome is the message a second start would show

// Opens both mutex names (never creates them) and applies the leftovers' judgement, in the
// updater's order; describes what it found in *pReading.
int ReadRunningUpdate(UINT* puOutcome, CheckReading* pReading);
