// Holds a named mutex the way another copy of a program would. Usage:
//   mutex_holder <mutex name> <flag file>
// Creates the mutex, then creates the flag file and keeps the mutex until the flag file is
// deleted (at most ten minutes). Exit code 0, or 1 when the mutex cannot be created.
#include <windows.h>

#include "flag_wait.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    HANDLE hMutex = CreateMutexW(NULL, FALSE, argv[1]);
    if (hMutex == NULL)
        return 1;
    RaiseFlagAndWait(argv[2]);
    CloseHandle(hMutex);
    return 0;
}
