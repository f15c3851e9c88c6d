// What CoCreateInstance would do for an in-process server, with the server's path checked
// before anything is loaded: COM hands a registered bare name to the loader's search.
#include "velt_server.h"

#include <strsafe.h>

#include "library_search.h"

typedef HRESULT(STDAPICALLTYPE* PFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

// An open registry key, closed when it goes out of scope.
class CRegKey {
public:
    CRegKey() : _hKey(NULL) {}
    ~CRegKey()
    {
        if (_hKey != NULL)
            RegCloseKey(_hKey);
    }
    HKEY* Receive() { return &_hKey; }
    HKEY Get() const { return _hKey; }

private:
    CRegKey(const CRegKey&);
    CRegKey& operator=(const CRegKey&);
    HKEY _hKey;
};

}  // namespace

BOOL ReadVeltServerPath(LPWSTR pszPath)
{
    pszPath[0] = L'\0';
    WCHAR szClsid[40];
    WCHAR szKey[80];
    if (StringFromGUID2(CLSID_VeltApi, szClsid, ARRAYSIZE(szClsid)) == 0 ||
        FAILED(StringCchPrintfW(szKey, ARRAYSIZE(szKey), L"CLSID\\%s\\InprocServer32", szClsid)))
        return FALSE;
    CRegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, szKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
        return FALSE;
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

HRESULT CreateVeltApiObject(VeltApi** ppApi, HMODULE* phServer)
{
    *ppApi = NULL;
    *phServer = NULL;
    WCHAR szServer[MAX_PATH];
    if (!ReadVeltServerPath(szServer) || !IsFullPath(szServer))
        return REGDB_E_CLASSNOTREG;
    HMODULE hServer = LoadLibraryByFullPath(szServer);
    if (hServer == NULL)
        return HRESULT_FROM_WIN32(GetLastError());

    PFN_DllGetClassObject pfnGetClassObject =
        (PFN_DllGetClassObject)(void*)GetProcAddress(hServer, "DllGetClassObject");
    IClassFactory* pFactory = NULL;
    HRESULT hr = pfnGetClassObject != NULL
                     ? pfnGetClassObject(CLSID_VeltApi, IID_IClassFactory, (void**)&pFactory)
                     : CO_E_ERRORINDLL;
    if (SUCCEEDED(hr) && pFactory == NULL)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        hr = pFactory->CreateInstance(NULL, IID_VeltApi, (void**)ppApi);
        pFactory->Release();
        if (SUCCEEDED(hr) && *ppApi == NULL)
            hr = E_NOINTERFACE;
    }
    if (FAILED(hr)) {
        *ppApi = NULL;
        FreeLibrary(hServer);
        return hr;
    }
    *phServer = hServer;
    return S_OK;
}

void FreeVeltServer(HMODULE hServer)
{
    if (hServer != NULL)
        FreeLibrary(hServer);
}
