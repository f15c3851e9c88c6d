// A library planted under another's name (VeltCom.dll, uxtheme.dll, ...) in a folder a program
// is started from: loaded into a process, it only marks that it was, with the file
// "<its own path>.loaded" holding the program's path. It exports nothing.
#include <windows.h>

#include "plant_mark.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        WritePlantMark(hInstance, L".loaded");
    return TRUE;
}
