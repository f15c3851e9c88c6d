// SquirrowInfo: prints the Squirrow IDs of the touchpad devices (/Q) or compares them with a
// list (/I), answering through the exit code.
#pragma once

#include <windows.h>

// Exit codes, complete.
#define SI_EXIT_SAME          0   // compare: one listed ID equals the devices' IDs
#define SI_EXIT_DIFFERENT     1   // compare: none does, or the list holds no ID
#define SI_EXIT_USAGE         2   // usage text printed
#define SI_EXIT_QUERIED       3   // query: the IDs were printed
#define SI_EXIT_FATAL         4   // no module handle, or the start-up initialisation failed
#define SI_EXIT_NO_DEVICE     6
#define SI_EXIT_NO_ID         7
#define SI_EXIT_NO_LIBRARY    10  // the vendor API object could not be created
#define SI_EXIT_INIT_FAILED   11  // the vendor API object would not initialise

// The compare list buffer holds at most this many characters plus the terminating zero.
#define SI_COMPARE_LIST_CCH   260

// What "/I pszList" answers once ReadSquirrowId has answered lQueryResult: that answer when it
// is a failure, else SI_EXIT_SAME or SI_EXIT_DIFFERENT.
int CompareSquirrowIds(LONG lQueryResult, LPCWSTR pszList);

// The whole program after the entry point: hModule is the program's own module handle (NULL
// when it could not be obtained), pszCommandLine its command line, argc/argv its arguments.
// Returns the exit code.
int RunSquirrowInfo(HMODULE hModule, LPCWSTR pszCommandLine, int argc, WCHAR** argv);

// The entry point's whole work: the library search limited first (LimitLibrarySearch), else one
// line and SI_EXIT_FATAL, then RunSquirrowInfo.
int SquirrowInfoMain(int argc, WCHAR** argv);
