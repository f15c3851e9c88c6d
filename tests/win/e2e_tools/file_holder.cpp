// Holds a file open the way a virus scanner or an indexer may: for reading, with read sharing
// only, so that the file can be neither written nor deleted meanwhile; no process runs from it.
// Usage:
//   file_holder <file> <flag file>
// Opens the file, then creates the flag file and keeps the file open until the flag file is
// deleted (at most ten minutes). Exit code 0, or 1 when the file cannot be opened.
#include <windows.h>

#include "flag_wait.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    HANDLE hFile = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 1;
    RaiseFlagAndWait(argv[2]);
    CloseHandle(hFile);
    return 0;
}
