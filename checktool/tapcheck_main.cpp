// Entry point of TapCheck.exe.
#include <windows.h>

#include "library_search.h"
#include "tapcheck.h"

int wmain(int argc, wchar_t** argv)
{
    LimitLibrarySearch();  // before anything of ours or of Windows' can load a library
    return RunTapCheck(GetModuleHandleW(NULL), argc, argv);
}
