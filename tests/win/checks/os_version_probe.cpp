// Runs the OS version check in a process of its own and answers with its outcome as the exit
// code: Wine takes the Windows version it reports from the program's name at process start.
#include <windows.h>

#include "checks.h"

int wmain()
{
    return (int)CheckOsVersion();
}
