// What earlier runs of ours left in the user's temporary folder (docs/architecture.md, "The
// limited token and the restart"). A live run holds its staging folder without delete sharing,
// and the judgement takes a candidate only through an open that asks for delete access, so a
// live folder must never be listed or touched (test_concurrent_start.sh).
#pragma once

#include <windows.h>

// A staging folder's name as GetTempFileNameW makes it from our prefix: the prefix's first
// three letters, one to four hexadecimal digits (Windows writes four, Wine drops leading
// zeros) and ".tmp", case ignored.
BOOL IsStagingFolderName(LPCWSTR pszName);

// Whether the folder at pszFolder (a full path) is an earlier staging folder of ours, as the
// architecture doc's leftovers paragraph lists; in doubt (unreadable, too long) it is not. A
// reparse point, the folder's or a file's, is never ours: following one would delete someone
// else's files (AJunctionNamedLikeOursIsNeverFollowed).
BOOL IsStagingLeftover(LPCWSTR pszFolder);

// Empty entries of our name count only once they are older than this (by their last-write
// time): a run that starts this instant may be between its unique name and its hold.
#define LEFTOVER_EMPTY_MIN_AGE_MS 60000u

// What FindStagingLeftovers found.
#define LEFTOVER_FOLDER 1  // a staging folder holding our files (IsStagingLeftover)
#define LEFTOVER_EMPTY  2  // an empty folder, or a zero-byte file, of our name

struct StagingLeftover {
    LPCWSTR pszPath;  // full path
    LPCWSTR pszName;  // its name in the temporary folder
    int nKind;        // LEFTOVER_*
    // Held with delete access and without delete sharing while the callback runs, so that
    // nothing can rename, replace or take it meanwhile; removal goes through it. NULL for a
    // folder in use (a reflash tool of ours runs in it), which is only reported.
    HANDLE hHeld;
};
typedef void (*PFN_STAGING_LEFTOVER)(const StagingLeftover& leftover, void* pContext);

// Calls pfnFound for each leftover of ours directly inside pszTempDir, except a live run's and
// the folder pszSkip (a full path, or NULL). A folder that refuses delete access is a live
// run's, unless a reflash tool of ours runs from it: that one is reported, without a hold.
// FALSE when the temporary folder could not be searched through: the list may lack some.
BOOL FindStagingLeftovers(LPCWSTR pszTempDir, LPCWSTR pszSkip, PFN_STAGING_LEFTOVER pfnFound, void* pContext);

// Whether a reflash tool of ours still runs from the folder: a running process whose image is
// one of the folder's reflash tool files (the same file, whatever path names it), of either
// processor. Where the processes cannot be read it answers conservatively (reflash_running.cpp).
// Only reads, so TapCheck can ask.
BOOL IsLeftoverToolRunning(LPCWSTR pszFolder);

// Whether any leftover in pszTempDir (NULL: the user's temporary folder, as staging takes it)
// has a reflash tool of ours that still runs.
BOOL IsAnyLeftoverToolRunning(LPCWSTR pszTempDir);

// The run's step right after both single-instance mutexes are held, whatever the later steps
// decide. While a reflash tool of ours still runs from a leftover, it touches nothing and
// returns IDS_ERR_UPDATE_STILL_RUNNING: a flash is under way. Otherwise it removes every
// leftover that FindStagingLeftovers finds and returns 0; a file that cannot be deleted keeps
// its folder whole. NULL takes the user's temporary folder as staging does.
DWORD RemoveStagingLeftovers(LPCWSTR pszTempDir);

// The reflash tools' names, in the order in which a leftover's files are deleted: they go
// first, so that a tool that still runs keeps everything it may be using.
extern const LPCWSTR g_apszReflashToolNames[2];
// The other names of our payload (image, firmware ID tool, log).
extern const LPCWSTR g_apszOtherPayloadNames[3];
