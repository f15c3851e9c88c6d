// A helper library of a name Windows lacks, which the import probe imports: it marks that it was
// loaded, with "<its own path>.loaded", so a test sees which copy the loader took.
#include <windows.h>

#include "plant_mark.h"

extern "C" __declspec(dllexport) int HelperProbe()
{
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        WritePlantMark(hInstance, L".loaded");
    return TRUE;
}
