// What an earlier run of ours may have left in the user's temporary folder, and the one
// judgement of whether a folder there is such a leftover. A run that is killed, or whose token
// may not register deletions at restart (every normal start under user account control),
// leaves its staging folder behind: the updater removes what this judges ours at its start
// (RemoveStagingLeftovers, staging.h), TapCheck lists it and removes nothing.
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
// tool, a reflash tool). An empty folder, or one holding nothing but a log, is not recognisably
// ours; nor is a folder that cannot be read through, or one whose paths would not fit MAX_PATH.
BOOL IsStagingLeftover(LPCWSTR pszFolder);

// Calls pfnFound for each folder directly inside pszTempDir (with or without its trailing
// backslash) that IsStagingLeftover judges ours, with its full path and its name.
typedef void (*PFN_STAGING_LEFTOVER)(LPCWSTR pszFolder, LPCWSTR pszName, void* pContext);
void FindStagingLeftovers(LPCWSTR pszTempDir, PFN_STAGING_LEFTOVER pfnFound, void* pContext);

// Whether a reflash tool in the leftover still runs: its file cannot be opened for writing
// (Windows refuses that for a program's file while the program runs). Opening it changes
// nothing, so TapCheck can ask; the updater learns the same from a refused deletion.
BOOL IsLeftoverToolRunning(LPCWSTR pszFolder);

// The reflash tools' names, in the order in which a leftover's files are deleted: they go
// first, so that a tool that still runs keeps everything it may be using.
extern const LPCWSTR g_apszReflashToolNames[2];
// The other names of our payload (image, firmware ID tool, log).
extern const LPCWSTR g_apszOtherPayloadNames[3];
