// What an earlier run of ours may have left in the user's temporary folder: the one judgement
// of what is ours there, the one answer to whether a reflash tool of ours still runs from it,
// and the updater's removal. A run that is killed, or whose token may not register deletions
// at restart (every normal start under user account control), leaves its staging folder
// behind; a run that failed between the unique name and its folder may leave an empty folder
// or the zero-byte file of that name. The updater removes what this judges ours right after
// both mutexes are held, and refuses to go on while a tool of ours runs from one of them;
// TapCheck lists the same and removes nothing.
//
// A live run (the updater's or TapCheck's) holds its staging folder open without delete
// sharing from its creation to its exit path. The judgement takes a candidate only through an
// open that asks for delete access: a live folder refuses it, and is neither listed nor touched.
#pragma once

#include <windows.h>

// A staging folder's name as GetTempFileNameW makes it from our prefix: the prefix's first
// three letters, one to four hexadecimal digits (Windows writes four, Wine drops leading
// zeros) and ".tmp", case ignored.
BOOL IsStagingFolderName(LPCWSTR pszName);

// Whether the folder at pszFolder (a full path) is an earlier staging folder of ours: it has
// our name; it is a folder of its own, not a reparse point (a junction or link to elsewhere);
// it holds only files, directly inside, none of them a reparse point, each under a name of our
// payload; and at least one of them is a file that staging writes (the image, the firmware ID
// tool, a reflash tool). A folder holding nothing but a log is not recognisably ours; nor is a
// folder that cannot be read through, or one whose paths would not fit MAX_PATH. (An empty one
// is a leftover of its own kind: FindStagingLeftovers.)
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

// Calls pfnFound for each leftover of ours directly inside pszTempDir (with or without its
// trailing backslash), except a live run's and the folder pszSkip (a full path, or NULL). A
// folder that refuses delete access is a live run's, unless a reflash tool of ours runs from
// it: that one is reported, without a hold.
// FALSE when the temporary folder could not be searched through to its end: then the list may
// lack some.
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
