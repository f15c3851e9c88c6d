// Entry point of SquirrowInfo.exe.
#include <windows.h>

#include "library_search.h"
#include "squirrow_info.h"

int wmain(int argc, wchar_t** argv)
{
    LimitLibrarySearch();  // before anything of ours or of Windows' can load a library
    return RunSquirrowInfo(GetModuleHandleW(NULL), GetCommandLineW(), argc, argv);
}
