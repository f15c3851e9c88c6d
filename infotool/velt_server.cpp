// What CoCreateInstance would do for an in-process server, with the registration read from the
// machine's part of the registry and the server's path settled before anything is loaded: COM
// reads the user's part too and hands a registered bare name to the loader's search.
#include "velt_server.h"

#include <strsafe.h>

#include "library_search.h"
#include "owner.h"

typedef HRESULT(STDAPICALLTYPE* PFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT(STDAPICALLTYPE* PFN_DllCanUnloadNow)();

namespace {

struct RegKeyTraits {
    typedef HKEY Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type h) { return h != NULL; }
    static void Release(Type h) { RegCloseKey(h); }
};
typedef COwner<RegKeyTraits> CRegKey;

struct ClassFactoryTraits {
    typedef IClassFactory* Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type p) { return p != NULL; }
    static void Release(Type p) { p->Release(); }
};
typedef COwner<ClassFactoryTraits> CClassFactory;

struct ServerTraits {
    typedef HMODULE Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type h) { return h != NULL; }
    static void Release(Type h) { FreeVeltServer(h); }
};
typedef COwner<ServerTraits> CServer;

}  // namespace

BOOL ReadVeltServerPath(LPWSTR pszPath)
{
    pszPath[0] = L'\0';
    WCHAR szClsid[40];
    WCHAR szKey[100];
    if (StringFromGUID2(CLSID_VeltApi, szClsid, ARRAYSIZE(szClsid)) == 0 ||
        FAILED(StringCchPrintfW(szKey, ARRAYSIZE(szKey), L"SOFTWARE\\Classes\\CLSID\\%s\\InprocServer32", szClsid)))
        return FALSE;
    HKEY hKey = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return FALSE;
    CRegKey key(hKey);
    WCHAR szValue[MAX_PATH + 1] = {};
    DWORD dwType = 0;
    DWORD cb = sizeof(szValue) - sizeof(WCHAR);   // room for a terminator the value may lack
    if (RegQueryValueExW(key.Get(), NULL, NULL, &dwType, (LPBYTE)szValue, &cb) != ERROR_SUCCESS ||
        (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return FALSE;
    WCHAR szExpanded[MAX_PATH];
    LPCWSTR pszValue = szValue;
    if (dwType == REG_EXPAND_SZ) {
        DWORD cch = ExpandEnvironmentStringsW(szValue, szExpanded, MAX_PATH);
        if (cch == 0 || cch > MAX_PATH)
            return FALSE;
        pszValue = szExpanded;
    }
    size_t cchValue = 0;
    if (FAILED(StringCchLengthW(pszValue, MAX_PATH, &cchValue)))
        return FALSE;
    if (cchValue >= 2 && pszValue[0] == L'"' && pszValue[cchValue - 1] == L'"')
        return SUCCEEDED(StringCchCopyNW(pszPath, MAX_PATH, pszValue + 1, cchValue - 2));
    return SUCCEEDED(StringCchCopyW(pszPath, MAX_PATH, pszValue));
}

BOOL VeltServerFullPath(LPCWSTR pszValue, LPWSTR pszPath)
{
    pszPath[0] = L'\0';
    if (IsFullPath(pszValue))
        return SUCCEEDED(StringCchCopyW(pszPath, MAX_PATH, pszValue));
    if (pszValue[0] == L'\0' || wcspbrk(pszValue, L"\\/:") != NULL || lstrcmpW(pszValue, L".") == 0 ||
        lstrcmpW(pszValue, L"..") == 0)
        return FALSE;
    return SystemFolderFile(pszValue, pszPath);
}

HRESULT CreateVeltApiObject(VeltApi** ppApi, HMODULE* phServer)
{
    *ppApi = NULL;
    *phServer = NULL;
    WCHAR szValue[MAX_PATH];
    WCHAR szServer[MAX_PATH];
    if (!ReadVeltServerPath(szValue) || !VeltServerFullPath(szValue, szServer))
        return REGDB_E_CLASSNOTREG;
    CServer server(LoadLibraryByFullPath(szServer));
    if (!server.IsValid())
        return HRESULT_FROM_WIN32(GetLastError());

    PFN_DllGetClassObject pfnGetClassObject =
        (PFN_DllGetClassObject)(void*)GetProcAddress(server.Get(), "DllGetClassObject");
    if (pfnGetClassObject == NULL)
        return CO_E_ERRORINDLL;
    IClassFactory* pFactory = NULL;
    HRESULT hr = pfnGetClassObject(CLSID_VeltApi, IID_IClassFactory, (void**)&pFactory);
    CClassFactory factory(SUCCEEDED(hr) ? pFactory : NULL);
    if (FAILED(hr))
        return hr;
    if (!factory.IsValid())
        return E_NOINTERFACE;
    VeltApi* pApi = NULL;
    hr = factory.Get()->CreateInstance(NULL, IID_VeltApi, (void**)&pApi);
    if (FAILED(hr))
        return hr;
    if (pApi == NULL)
        return E_NOINTERFACE;
    // The factory is released (the owner) before its server is handed on.
    factory.Reset(NULL);
    *ppApi = pApi;
    *phServer = server.Detach();
    return S_OK;
}

void FreeVeltServer(HMODULE hServer)
{
    if (hServer == NULL)
        return;
    PFN_DllCanUnloadNow pfnCanUnloadNow = (PFN_DllCanUnloadNow)(void*)GetProcAddress(hServer, "DllCanUnloadNow");
    if (pfnCanUnloadNow != NULL && pfnCanUnloadNow() == S_OK)
        FreeLibrary(hServer);
}
