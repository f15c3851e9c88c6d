// A library that, like a vendor's installed in a folder of its own, imports a helper DLL of its
// own, which Windows does not have.
#include <windows.h>

extern "C" __declspec(dllimport) int HelperProbe();

extern "C" __declspec(dllexport) int ImportProbe()
{
    return HelperProbe();
}
