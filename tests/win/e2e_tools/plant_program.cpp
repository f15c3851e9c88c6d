// A program planted under another's name (cmd.exe, shutdown.exe, shutdown.com) in a folder a
// program is started from: run, it only marks that it was, with the file "<its own path>.ran"
// holding its command line.
#include <windows.h>

#include "plant_mark.h"

int wmain()
{
    WritePlantMark(NULL, L".ran");
    return 0;
}
