// A stand-in for the vendor's COM server that takes 30 seconds to answer any class request and
// then has nothing to give: it plays a firmware ID tool that hangs. Registered for the vendor's
// class in place of VeltCom.dll only by the whole-run test of the touchpad-not-listed path; the
// updater's own check loads VeltCom.dll by name and never meets it. On entry it creates the
// file named by TAPVERK_SLOW_API_MARK, so the test knows the tool got this far.
#include <windows.h>

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv)
        *ppv = NULL;
    WCHAR szMark[MAX_PATH];
    DWORD cch = GetEnvironmentVariableW(L"TAPVERK_SLOW_API_MARK", szMark, MAX_PATH);
    if (cch > 0 && cch < MAX_PATH) {
        HANDLE h = CreateFileW(szMark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    Sleep(30000);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    return S_FALSE;
}
