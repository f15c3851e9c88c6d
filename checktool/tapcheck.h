// TapCheck: runs the updater's machine and touchpad checks and its version pre-check's verdict
// on this machine, all of them whatever the first one answers, and reports what tapverk.exe
// would do. It changes nothing that outlasts it: the firmware ID tool that it stages to read the
// build, as the updater does, it removes again.
#pragma once

#include <windows.h>

#define TAPCHECK_EXIT_NOTICE 0   // the updater would show its notice page
#define TAPCHECK_EXIT_NOT_WRITTEN 1   // the report (or the usage) could not all be written
#define TAPCHECK_EXIT_SILENT 3   // the updater runs in this session: a second start ends without a word
#define TAPCHECK_EXIT_USAGE  2   // an argument it does not know: the usage was printed
// Any other exit code is the id of the first message the updater would show (133 to 148).

// The whole program after the entry point. Returns the exit code.
int RunTapCheck(HINSTANCE hInstance, int argc, WCHAR** argv);
