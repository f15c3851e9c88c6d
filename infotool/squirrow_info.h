// SquirrowInfo: prints the Squirrow IDs of the touchpad devices (/Q) or compares them with a
// list (/I), answering through the exit code.
#pragma once

#include <windows.h>

#include "squirrow_exit_codes.h"

// The compare list buffer holds at most this many characters plus the terminating zero.
#define SI_COMPARE_LIST_CCH   260

// What "/I pszList" answers once ReadSquirrowId has answered lQueryResult: that answer when it
// is a failure, else SI_EXIT_SAME or SI_EXIT_DIFFERENT.
int CompareSquirrowIds(LONG lQueryResult, LPCWSTR pszList);

// The whole program after the entry point: hModule is the program's own module handle (NULL
// when it could not be obtained), pszCommandLine its command line, argc/argv its arguments.
// Returns the exit code.
int RunSquirrowInfo(HMODULE hModule, LPCWSTR pszCommandLine, int argc, WCHAR** argv);
