// Writing the payload into a fresh folder under the user's temporary folder, and removing it.
#pragma once

#include <windows.h>

#include "build_settings.h"

#define PAYLOAD_IMAGE_NAME        BUILD_WIDE(BUILD_IMAGE_NAME)
#define PAYLOAD_INFOTOOL_NAME     L"SquirrowInfo.exe"
#define PAYLOAD_REFLASH_X86_NAME  L"VeltReflash_x86.exe"
#define PAYLOAD_REFLASH_X64_NAME  L"VeltReflash_x64.exe"
#define PAYLOAD_LOG_NAME          L"Log.txt"

// The prefix from which GetTempFileNameW makes the staging folder's unique name (it takes the
// first three letters); the leftovers of earlier runs are known by it too (leftovers/leftovers.h).
#define STAGING_FOLDER_PREFIX     L"FWUP"

// Which builds of the firmware ID tool and the reflash tool suit a processor architecture
// (a PROCESSOR_ARCHITECTURE_* value of the native system).
struct PayloadChoice {
    WORD wInfoToolId;
    WORD wReflashToolId;
    LPCWSTR pszReflashToolName;
};

// Only x64 takes the 64-bit builds; every other architecture takes the 32-bit ones.
BOOL IsNative64Bit(WORD wProcessorArchitecture);
void ChoosePayload(WORD wProcessorArchitecture, PayloadChoice* pChoice);

// The machine's native processor architecture (PROCESSOR_ARCHITECTURE_*), by which staging
// chooses the builds.
WORD NativeProcessorArchitecture();

// The user's temporary folder, as GetTempFileNameW takes it: at most MAX_PATH - 14 characters,
// so that the unique name and the terminator fit in MAX_PATH (not every system checks this
// itself). Staging, the leftovers' removal and TapCheck's list all take the folder from here.
bool GetStagingTempDir(WCHAR* pszTempDir, DWORD cchTempDir);

// Staging's first part: a fresh folder of a unique name under the user's temporary folder, in
// g_szWorkDir (empty when none was made), held until LetGoOfStagingFolder. A name another
// process took first is given up for a fresh one, a few times; a folder that someone else made
// is never used. Returns 0 or IDS_ERR_LAUNCH_FAILED.
DWORD CreateStagingFolder();

// Writes the firmware ID tool that pChoice names into the staging folder as g_szInfoTool and
// holds it like every staged file. Returns 0 or IDS_ERR_LAUNCH_FAILED. The run's staging step
// calls it; TapCheck stages this one file alone, to run the tool as the updater runs it.
DWORD StageInfoTool(HMODULE hModule, const PayloadChoice& choice);

// The run's staging step: fills the five staging paths and keeps three embedded-file objects and
// the written files open until the exit path. Returns 0, or IDS_ERR_LAUNCH_FAILED on any
// failure; whatever was staged by then stays recorded for the exit path to remove.
DWORD StagePayload(HMODULE hModule);

// The exit path's first part (ExitRun): the embedded-file objects release their resources,
// newest first, before the staged files are deleted.
void ReleaseEmbeddedFiles();

// The exit path's deletion of the staged files (RemoveStagedPayload): lets go of them, deletes
// them (image, firmware ID tool, reflash tool, log) and empties their paths.
void DeleteStagedFiles();

// Only lets go of the staged files: they stay for their delete-at-restart registrations, as
// far as the token could make them, and otherwise for the next run (leftovers/leftovers.h).
void LetGoOfStagedFiles();

// Lets go of the staging folder's hold, and tries once more to remove what this run made
// under a unique name it gave up on (an empty file the system made, a folder it could not
// hold). RemoveStagingFolder calls it first; on its own, the folder stays, with the staged files.
void LetGoOfStagingFolder();

// The exit path's removal of the staging folder (RemoveStagedPayload, after DeleteStagedFiles):
// removes it with whatever is left in it and empties g_szWorkDir. Does nothing when g_szWorkDir is empty.
void RemoveStagingFolder();
