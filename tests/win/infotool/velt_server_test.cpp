// The vendor's COM server is loaded only from the full path that its registration names. The
// registration is played in-process: HKEY_CLASSES_ROOT of this process is redirected to a key
// of the test's own, so the prefix's registration stays as it is for every other test.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "squirrow_id.h"
#include "squirrow_info.h"
#include "squirrowinfo_child.h"
#include "velt_api.h"
#include "velt_server.h"

namespace {

const wchar_t c_szTestClasses[] = L"Software\\TapverkTests\\VeltServerClasses";

class VeltServerRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, c_szTestClasses, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &_hClasses, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, _hClasses));
        // A VeltCom.dll where a download would put one: the current folder.
        _strCwd = _folder.Path() + L"cwd";
        CreateDirectoryW(_strCwd.c_str(), nullptr);
        _strPlant = _strCwd + L"\\VeltCom.dll";
        ASSERT_TRUE(CopyFileW(WinePathOf(PLANT_LIBRARY).c_str(), _strPlant.c_str(), FALSE));
        GetCurrentDirectoryW(MAX_PATH, _szOldCwd);
        SetCurrentDirectoryW(_strCwd.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(_szOldCwd);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (_hClasses)
            RegCloseKey(_hClasses);
        RegDeleteTreeW(HKEY_CURRENT_USER, c_szTestClasses);
        DeleteFileW((_strPlant + L".loaded").c_str());
        DeleteFileW(_strPlant.c_str());
        RemoveDirectoryW(_strCwd.c_str());
    }
    void Register(DWORD dwType, const std::wstring& strServer)
    {
        wchar_t szClsid[40];
        StringFromGUID2(CLSID_VeltApi, szClsid, 40);
        std::wstring strKey = std::wstring(L"CLSID\\") + szClsid + L"\\InprocServer32";
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(_hClasses, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
        RegSetValueExW(hKey, nullptr, 0, dwType, (const BYTE*)strServer.c_str(),
                       (DWORD)((strServer.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(hKey, L"ThreadingModel", 0, REG_SZ, (const BYTE*)L"Both", sizeof(L"Both"));
        RegCloseKey(hKey);
    }
    bool PlantLoaded() const { return GetFileAttributesW((_strPlant + L".loaded").c_str()) != INVALID_FILE_ATTRIBUTES; }

    CScenarioFolder _folder;
    HKEY _hClasses = nullptr;
    std::wstring _strCwd, _strPlant;
    wchar_t _szOldCwd[MAX_PATH] = {};
};

// A bare name or a relative path is refused before anything is loaded: the tool answers as for
// a missing library (exit code 10, "Failed to load VeltCom.dll."), and neither the VeltCom.dll
// of the current folder nor the one of the system folder is loaded.
TEST_F(VeltServerRegistration, ABareOrRelativeNameIsRefusedAsIfTheLibraryWereMissing)
{
    for (const wchar_t* pszServer : { L"VeltCom.dll", L".\\VeltCom.dll", L"cwd\\VeltCom.dll", L"\\VeltCom.dll" }) {
        Register(REG_SZ, pszServer);
        VeltApi* pApi = nullptr;
        HMODULE hServer = nullptr;
        EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateVeltApiObject(&pApi, &hServer)) << ::testing::PrintToString(std::wstring(pszServer));
        EXPECT_EQ(nullptr, pApi);
        EXPECT_EQ(nullptr, hServer);
        EXPECT_EQ(SI_EXIT_NO_LIBRARY, ReadSquirrowId());
        EXPECT_EQ(nullptr, GetModuleHandleW(L"VeltCom.dll"));
        EXPECT_FALSE(PlantLoaded());
    }
}

// The full path, as the vendor's installer writes it or with environment variables to expand,
// loads that file and gives the API object; the library is freed once the object is released.
TEST_F(VeltServerRegistration, AFullPathLoadsThatFile)
{
    std::wstring strBuilt = WinePathOf(VELTCOM_DLL);
    Register(REG_SZ, strBuilt);
    wchar_t szRead[MAX_PATH];
    ASSERT_TRUE(ReadVeltServerPath(szRead));
    EXPECT_EQ(strBuilt, szRead);
    VeltApi* pApi = nullptr;
    HMODULE hServer = nullptr;
    ASSERT_EQ(S_OK, CreateVeltApiObject(&pApi, &hServer));
    ASSERT_NE(nullptr, pApi);
    wchar_t szLoaded[MAX_PATH] = {};
    GetModuleFileNameW(hServer, szLoaded, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiW(strBuilt.c_str(), szLoaded)) << ::testing::PrintToString(std::wstring(szLoaded));
    pApi->Release();
    FreeVeltServer(hServer);
    EXPECT_EQ(nullptr, GetModuleHandleW(L"VeltCom.dll"));

    Register(REG_EXPAND_SZ, L"\"%TAPVERK_TEST_SERVER_DIR%\\VeltCom.dll\"");
    std::wstring strDir = strBuilt.substr(0, strBuilt.rfind(L'\\'));
    SetEnvironmentVariableW(L"TAPVERK_TEST_SERVER_DIR", strDir.c_str());
    ASSERT_TRUE(ReadVeltServerPath(szRead));
    EXPECT_EQ(strBuilt, szRead);
    EXPECT_EQ(S_OK, CreateVeltApiObject(&pApi, &hServer));
    if (pApi)
        pApi->Release();
    FreeVeltServer(hServer);
    SetEnvironmentVariableW(L"TAPVERK_TEST_SERVER_DIR", nullptr);
    EXPECT_FALSE(PlantLoaded());
}

}  // namespace
