// What the entry point of SquirrowInfo.exe does, in the library so that a test can run it.
#include "squirrow_info.h"

#include "console_app.h"
#include "library_search.h"

int SquirrowInfoMain(int argc, WCHAR** argv)
{
    // Before anything of ours or of Windows' can load a library.
    if (!LimitLibrarySearch()) {
        ConsoleWrite("Fatal Error: this Windows lacks SetDefaultDllDirectories (its 2011 loader update)\n");
        return SI_EXIT_FATAL;
    }
    return RunSquirrowInfo(GetModuleHandleW(NULL), GetCommandLineW(), argc, argv);
}
