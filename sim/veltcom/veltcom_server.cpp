// The COM server side of the substitute VeltCom.dll: class factory, the exports a COM
// in-process server needs, self-registration, and the vendor's own VeltCreateAPI export.
#include <windows.h>
#include <olectl.h>
#include <strsafe.h>

#include "velt_api.h"
#include "veltsim_objects.h"
#include "veltsim_scenario.h"

// Kept from DllMain so that DllRegisterServer can ask for the path of this DLL rather than that of
// the host program.
static HMODULE g_hModule = NULL;
// Counts factory references and LockServer locks together; DllCanUnloadNow needs it to be zero.
static volatile LONG g_cLocks = 0;

class CSimClassFactory final : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    // The factory is a static object: its references only keep the module loaded.
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&g_cLocks); }
    // Nothing is deleted at zero, and the number returned includes locks and other clients'
    // references.
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)InterlockedDecrement(&g_cLocks); }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        *ppv = NULL;
        // The API object has no support for an outer object, so aggregation is refused before
        // anything is created.
        if (pUnkOuter != NULL)
            return CLASS_E_NOAGGREGATION;
        VeltApi* pApi = NULL;
        HRESULT hr = VeltSim::CreateApi("com", &pApi);
        if (FAILED(hr))
            return hr;
        // CreateApi returns the object with one reference. A successful QueryInterface makes it 2
        // and the Release below leaves 1 for the caller. If the interface is unknown, the same
        // Release takes 1 to 0 and deletes the object.
        hr = pApi->QueryInterface(riid, ppv);
        pApi->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL bLock) override
    {
        if (bLock)
            InterlockedIncrement(&g_cLocks);
        else
            InterlockedDecrement(&g_cLocks);
        return S_OK;
    }
};

static CSimClassFactory g_classFactory;

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    // Freed (not the process's end) while a thread of ours runs: that thread would run into
    // code that is gone and crash the process, at a moment of its own. The crash is made
    // certain here, with the exit code it would have.
    if (dwReason == DLL_PROCESS_DETACH && pReserved == NULL && VeltSim::g_cThreads > 0) {
        VeltSim::Log("Unloaded with a thread running");
        TerminateProcess(GetCurrentProcess(), (UINT)STATUS_ACCESS_VIOLATION);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    *ppv = NULL;
    if (!IsEqualCLSID(rclsid, CLSID_VeltApi))
        return CLASS_E_CLASSNOTAVAILABLE;
    // Success adds a reference to the factory, which keeps the DLL loaded until the client
    // releases it.
    return g_classFactory.QueryInterface(riid, ppv);
}

// Logged as "CanUnloadNow <objects> <factory references and locks> <threads> -> <0 or 1>".
extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    LONG cObjects = VeltSim::g_cObjects, cLocks = g_cLocks, cThreads = VeltSim::g_cThreads;
    HRESULT hr = (cObjects == 0 && cLocks == 0 && cThreads == 0) ? S_OK : S_FALSE;
    VeltSim::Log("CanUnloadNow %ld %ld %ld -> %ld", cObjects, cLocks, cThreads, (long)hr);
    return hr;
}

extern "C" LONG VELTSIM_EXPORT_CALL VeltCreateAPI(VeltApi** ppApi)
{
    if (ppApi == NULL)
        return 1;
    // A companion library of the vendor's, loaded by its bare name when it is needed, as the
    // real library may load its own helpers at run time.
    WCHAR szCompanion[MAX_PATH];
    VeltSim::ApiText(L"companion", szCompanion, ARRAYSIZE(szCompanion));
    if (szCompanion[0] != L'\0') {
        HMODULE hCompanion = LoadLibraryW(szCompanion);
        WCHAR szLoaded[MAX_PATH] = L"-";
        if (hCompanion != NULL)
            GetModuleFileNameW(hCompanion, szLoaded, MAX_PATH);
        VeltSim::Log("Companion %ls -> %lu %ls", szCompanion, hCompanion != NULL ? 0ul : GetLastError(), szLoaded);
        if (hCompanion != NULL)
            FreeLibrary(hCompanion);
    }
    return SUCCEEDED(VeltSim::CreateApi("export", ppApi)) ? 0 : 1;
}

// "CLSID\{...}" for the vendor class.
static HRESULT ClassKeyName(WCHAR* pszKey, size_t cchKey)
{
    // The text form of a GUID takes 38 characters and a terminator, 39 in all.
    WCHAR szClsid[40];
    if (StringFromGUID2(CLSID_VeltApi, szClsid, ARRAYSIZE(szClsid)) == 0)
        return E_UNEXPECTED;
    return StringCchPrintfW(pszKey, cchKey, L"CLSID\\%s", szClsid);
}

static HRESULT SetStringValue(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue)
{
    // REG_SZ data is measured in bytes and includes the terminator: "Both" gives (4 + 1) * 2 = 10.
    DWORD cb = (DWORD)((lstrlenW(pszValue) + 1) * sizeof(WCHAR));
    LONG lErr = RegSetValueExW(hKey, pszName, 0, REG_SZ, (const BYTE*)pszValue, cb);
    // Turns 0 into S_OK and an error into a failing HRESULT, such as 5 (access denied) into
    // 0x80070005.
    return HRESULT_FROM_WIN32(lErr);
}

// What the vendor's installer does: the class with its in-process server, usable from any
// apartment.
extern "C" HRESULT WINAPI DllRegisterServer()
{
    WCHAR szModule[MAX_PATH];
    DWORD cch = GetModuleFileNameW(g_hModule, szModule, ARRAYSIZE(szModule));
    // A path that does not fit is cut off and the return value equals the buffer size, so that
    // case must fail too, or a truncated path would be registered.
    if (cch == 0 || cch >= ARRAYSIZE(szModule))
        return SELFREG_E_CLASS;

    WCHAR szClassKey[64];
    // The longest key is 44 characters for the class and 15 for "\InprocServer32", which with the
    // terminator makes 60.
    WCHAR szServerKey[96];
    if (FAILED(ClassKeyName(szClassKey, ARRAYSIZE(szClassKey))) ||
        FAILED(StringCchPrintfW(szServerKey, ARRAYSIZE(szServerKey), L"%s\\InprocServer32", szClassKey)))
        return SELFREG_E_CLASS;

    HKEY hClass = NULL;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, szClassKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &hClass, NULL) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    HRESULT hr = SetStringValue(hClass, NULL, L"Velt API");
    RegCloseKey(hClass);
    if (FAILED(hr))
        return SELFREG_E_CLASS;

    HKEY hServer = NULL;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, szServerKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &hServer, NULL) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The unnamed value holds the DLL path that COM loads the server from.
    hr = SetStringValue(hServer, NULL, szModule);
    if (SUCCEEDED(hr))
        hr = SetStringValue(hServer, L"ThreadingModel", L"Both");
    RegCloseKey(hServer);
    return SUCCEEDED(hr) ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    WCHAR szClassKey[64];
    WCHAR szServerKey[96];
    if (FAILED(ClassKeyName(szClassKey, ARRAYSIZE(szClassKey))) ||
        FAILED(StringCchPrintfW(szServerKey, ARRAYSIZE(szServerKey), L"%s\\InprocServer32", szClassKey)))
        return SELFREG_E_CLASS;
    // RegDeleteKeyW does not delete a key that has subkeys, so the server key goes before the
    // class key.
    LONG lErr = RegDeleteKeyW(HKEY_CLASSES_ROOT, szServerKey);
    // A key that is already gone counts as removed, so unregistering twice, or after a partial
    // registration, still succeeds.
    if (lErr != ERROR_SUCCESS && lErr != ERROR_FILE_NOT_FOUND)
        return SELFREG_E_CLASS;
    lErr = RegDeleteKeyW(HKEY_CLASSES_ROOT, szClassKey);
    if (lErr != ERROR_SUCCESS && lErr != ERROR_FILE_NOT_FOUND)
        return SELFREG_E_CLASS;
    return S_OK;
}
