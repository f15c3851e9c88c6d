#include "squirrow_id.h"

#include <strsafe.h>

#include "console_app.h"
#include "owner.h"
#include "squirrow_info.h"
#include "velt_api.h"
#include "velt_server.h"

CWideString g_strSquirrowId;

namespace {

// The thread's COM apartment, entered by a CoInitialize that succeeded.
struct ComApartmentTraits {
    typedef HRESULT Type;
    static Type Invalid() { return E_FAIL; }
    static BOOL IsValid(Type hr) { return SUCCEEDED(hr); }
    static void Release(Type) { CoUninitialize(); }
};

}  // namespace

static const char c_szNoLibrary[] =
    "Failed to load VeltCom.dll.\n\nThis program requires the Veltrano Pointing Device driver in\n"
    "order to communicate to the device(s)";
static const char c_szNoInit[] =
    "Failed to initialize VeltCom.dll.\n\nThis program requires the Veltrano Pointing Device driver in\n"
    "order to communicate to the device(s)";
static const char c_szNoDevice[] = "No devices found.";
static const char c_szNoId[] = "No ID";

DWORD SquirrowIdFromBuild(DWORD dwRawBuild)
{
    return ((dwRawBuild & 0xFFu) << 16) | ((dwRawBuild & 0xF00u) << 4) | ((dwRawBuild >> 16) & 0xFFFu);
}

// Adds the ID of one device to g_strSquirrowId if the device reports a counted one. Any
// failure here only means that this device adds nothing.
static void AppendDeviceId(VeltDevice* pDevice)
{
    // The first read must answer 2 or more before the build value can be trusted.
    LONG lValue = 2;
    if (pDevice->GetProperty(VELT_PROP_FIRMWARE_BUILD, &lValue) != 0 || lValue < 2)
        return;
    lValue = 10;
    if (pDevice->GetProperty(VELT_PROP_FIRMWARE_BUILD, &lValue) != 0)
        return;

    DWORD dwId = SquirrowIdFromBuild((DWORD)lValue);
    if (dwId < SQUIRROW_ID_MIN)
        return;

    WCHAR szId[16];
    if (FAILED(StringCchPrintfW(szId, ARRAYSIZE(szId), L"%d", (int)dwId)))
        return;
    // Should memory run out, the device counts as having given no ID: a compare then answers
    // "different", which never lets a flash go ahead on a wrong premise.
    if (!g_strSquirrowId.IsEmpty() && !g_strSquirrowId.Append(L";"))
        return;
    g_strSquirrowId.Append(szId);
}

LONG ReadSquirrowId()
{
    g_strSquirrowId.Empty();

    // Left last, after the server has gone.
    COwner<ComApartmentTraits> apartment(CoInitialize(NULL));

    // The in-process server of the vendor's class, from the full path of its registration only.
    VeltApi* pApi = NULL;
    HMODULE hServer = NULL;
    HRESULT hr = CreateVeltApiObject(&pApi, &hServer);
    if (FAILED(hr) || pApi == NULL)
        return SI_EXIT_NO_LIBRARY;

    LONG lResult = 0;
    if (pApi->Initialize() < 0) {
        lResult = SI_EXIT_INIT_FAILED;
    } else {
        int cDevices = 0;
        LONG lHandle = VELT_HANDLE_FIRST;
        LONG lFound = pApi->FindDevice(VELT_CONNECTION_DEFAULT, VELT_DEVICE_ANY, &lHandle);
        while (lFound == 0) {
            VeltDevice* pDevice = NULL;
            if (pApi->CreateDevice(lHandle, &pDevice) != 0 || pDevice == NULL)
                break;
            ++cDevices;
            AppendDeviceId(pDevice);
            pDevice->Release();
            lFound = pApi->FindDevice(VELT_CONNECTION_DEFAULT, VELT_DEVICE_ANY, &lHandle);
        }

        if (cDevices == 0)
            lResult = SI_EXIT_NO_DEVICE;
        else if (g_strSquirrowId.IsEmpty())
            lResult = SI_EXIT_NO_ID;
    }

    pApi->Release();
    FreeVeltServer(hServer);
    return lResult;
}

LONG QuerySquirrowId()
{
    LONG lResult = ReadSquirrowId();
    switch (lResult) {
    case SI_EXIT_NO_LIBRARY:  ConsoleWrite(c_szNoLibrary); break;
    case SI_EXIT_INIT_FAILED: ConsoleWrite(c_szNoInit); break;
    case SI_EXIT_NO_DEVICE:   ConsoleWrite(c_szNoDevice); break;
    case SI_EXIT_NO_ID:       ConsoleWrite(c_szNoId); break;
    }
    return lResult;
}
