// Holds a file open the way a virus scanner or an indexer may: for reading, with read sharing
// only, so that the file can be neither written nor deleted meanwhile; no process runs from it.
// Usage:
//   file_holder <file> <flag file>
// Opens the file, then creates the flag file and keeps the file open until the flag file is
// deleted (at most ten minutes). Exit code 0, or 1 when the file cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    HANDLE hFile = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE hFlag = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS, 0, NULL);
    if (hFlag != INVALID_HANDLE_VALUE)
        CloseHandle(hFlag);
    for (int i = 0; i < 6000 && GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    CloseHandle(hFile);
    return 0;
}
