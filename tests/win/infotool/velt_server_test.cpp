// The vendor's COM server is loaded from the machine's registration only, by the full path it
// names or, for a bare file name, from the system folder. The registration is played
// in-process: HKEY_LOCAL_MACHINE (and HKEY_CLASSES_ROOT, the view that merges the user's part)
// of this process are redirected to keys of the case's own, so that the prefix's registration
// stays as it is for every other test and no two cases share a key.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "squirrow_id.h"
#include "squirrow_info.h"
#include "squirrowinfo_child.h"
#include "velt_api.h"
#include "velt_server.h"

namespace {

class VeltServerRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string strCase = pInfo->name();
        _strKey = L"Software\\TapverkTests\\VeltServer_" + std::wstring(strCase.begin(), strCase.end()) + L"_" +
                  std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (_strKey + L"\\machine").c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &_hMachine, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (_strKey + L"\\merged").c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &_hClasses, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, _hMachine));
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
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        for (HKEY hKey : { _hClasses, _hMachine })
            if (hKey)
                RegCloseKey(hKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, _strKey.c_str());
        DeleteFileW((_strPlant + L".loaded").c_str());
        DeleteFileW(_strPlant.c_str());
        RemoveDirectoryW(_strCwd.c_str());
    }
    // The class in the machine's part (HKLM\SOFTWARE\Classes), or with bMerged in the view
    // that merges the user's part over it (HKEY_CLASSES_ROOT).
    void Register(DWORD dwType, const std::wstring& strServer, bool bMerged = false)
    {
        wchar_t szClsid[40];
        StringFromGUID2(CLSID_VeltApi, szClsid, 40);
        std::wstring strKey = std::wstring(bMerged ? L"" : L"SOFTWARE\\Classes\\") + L"CLSID\\" + szClsid +
                              L"\\InprocServer32";
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(bMerged ? _hClasses : _hMachine, strKey.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
        RegSetValueExW(hKey, nullptr, 0, dwType, (const BYTE*)strServer.c_str(),
                       (DWORD)((strServer.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(hKey, L"ThreadingModel", 0, REG_SZ, (const BYTE*)L"Both", sizeof(L"Both"));
        RegCloseKey(hKey);
    }
    // The API object is made by the server loaded from strPath; both are let go again.
    void ExpectServerFrom(const std::wstring& strPath)
    {
        VeltApi* pApi = nullptr;
        HMODULE hServer = nullptr;
        ASSERT_EQ(S_OK, CreateVeltApiObject(&pApi, &hServer));
        wchar_t szLoaded[MAX_PATH] = {};
        GetModuleFileNameW(hServer, szLoaded, MAX_PATH);
        EXPECT_EQ(0, lstrcmpiW(strPath.c_str(), szLoaded)) << ::testing::PrintToString(std::wstring(szLoaded));
        pApi->Release();
        FreeVeltServer(hServer);
    }
    bool PlantLoaded() const { return GetFileAttributesW((_strPlant + L".loaded").c_str()) != INVALID_FILE_ATTRIBUTES; }

    CScenarioFolder _folder;
    std::wstring _strKey;
    HKEY _hMachine = nullptr, _hClasses = nullptr;
    std::wstring _strCwd, _strPlant;
    wchar_t _szOldCwd[MAX_PATH] = {};
};

// A relative path with a folder in it is refused before anything is loaded: the tool answers
// as for a missing library (exit code 10, "Failed to load VeltCom.dll."), and neither the
// VeltCom.dll of the current folder nor the one of the system folder is loaded.
TEST_F(VeltServerRegistration, ARelativePathIsRefusedAsIfTheLibraryWereMissing)
{
    for (const wchar_t* pszServer : { L".\\VeltCom.dll", L"cwd\\VeltCom.dll", L"\\VeltCom.dll", L"C:VeltCom.dll",
                                      L"cwd/VeltCom.dll", L".." }) {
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

// A bare file name, as COM accepts it, is the system folder's file: the server installed there
// is loaded by that full path, never the VeltCom.dll of the current folder.
TEST_F(VeltServerRegistration, ABareNameIsTheSystemFoldersFile)
{
    wchar_t szSystem[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryW(szSystem, MAX_PATH));
    std::wstring strInstalled = std::wstring(szSystem) + L"\\VeltCom.dll";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(strInstalled.c_str())) << "scripts/make-prefix.sh installs it";
    for (DWORD dwType : { (DWORD)REG_SZ, (DWORD)REG_EXPAND_SZ }) {
        Register(dwType, L"VeltCom.dll");
        ExpectServerFrom(strInstalled);
        EXPECT_EQ(nullptr, GetModuleHandleW(L"VeltCom.dll")) << "freed once its objects are gone";
        EXPECT_FALSE(PlantLoaded());
    }
}

// The user's part of the classes is anyone's to write: a registration there, which the merged
// view would show, is not read; the machine's is.
TEST_F(VeltServerRegistration, TheUsersPartIsNotRead)
{
    std::wstring strBuilt = WinePathOf(VELTCOM_DLL);
    Register(REG_SZ, strBuilt);
    Register(REG_SZ, _strPlant, true);
    ExpectServerFrom(strBuilt);
    EXPECT_FALSE(PlantLoaded());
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
