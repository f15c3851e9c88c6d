// Entry point of TapCheck.exe.
#include <windows.h>

#include "tapcheck.h"

int wmain(int argc, wchar_t** argv)
{
    return TapCheckMain(GetModuleHandleW(NULL), argc, argv);
}
