// Entry point of SquirrowInfo.exe.
#include <windows.h>

#include "squirrow_info.h"

int wmain(int argc, wchar_t** argv)
{
    return SquirrowInfoMain(argc, argv);
}
