// A library that only carries resources (partial_payload.rc).
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    return TRUE;
}
