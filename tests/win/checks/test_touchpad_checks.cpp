// The touchpad check against the substitute VeltCom.dll installed in the test prefix: outcome,
// touchpad-not-listed flag and, from the library's call log, exactly which vendor calls were
// made and that every object was released and the library freed.
#include <windows.h>
#include <strsafe.h>

#include <stdio.h>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks.h"
#include "resource.h"

namespace {

std::wstring TempFolder()
{
    WCHAR szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    WCHAR szDir[MAX_PATH];
    StringCchPrintfW(szDir, MAX_PATH, L"%schecks_touchpad_%lu", szTemp, GetCurrentProcessId());
    CreateDirectoryW(szDir, NULL);
    return szDir;
}

std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return lines;
    char sz[512];
    while (fgets(sz, sizeof(sz), f)) {
        std::string s(sz);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        lines.push_back(s);
    }
    fclose(f);
    return lines;
}

// Each case prints as its name, so the test names stay the same from build to build.
struct TouchpadCase {
    const char* name;
    const char* scenario;  // INI text after the [api] log= line
    UINT uExpected;
    BOOL bNotListed;
    std::vector<std::string> calls;
};

void PrintTo(const TouchpadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TouchpadCheck : public ::testing::TestWithParam<TouchpadCase> {
protected:
    void SetUp() override
    {
        _dir = TempFolder();
        _ini = _dir + L"\\scenario.ini";
        _log = _dir + L"\\calls.log";
        DeleteFileW(_log.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", NULL);
        DeleteFileW(_ini.c_str());
        DeleteFileW(_log.c_str());
        RemoveDirectoryW(_dir.c_str());
    }
    void WriteScenario(const char* pszBody)
    {
        FILE* f = _wfopen(_ini.c_str(), L"wb");
        ASSERT_NE(nullptr, f);
        char szLog[MAX_PATH * 3];
        WideCharToMultiByte(CP_ACP, 0, _log.c_str(), -1, szLog, sizeof(szLog), NULL, NULL);
        fprintf(f, "[api]\r\nlog=%s\r\n%s", szLog, pszBody);
        fclose(f);
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", _ini.c_str());
    }
    std::wstring _dir, _ini, _log;
};

TEST_P(TouchpadCheck, OutcomeFlagAndVendorCalls)
{
    const TouchpadCase& c = GetParam();
    WriteScenario(c.scenario);
    BOOL bNotListed = !c.bNotListed;  // the check must set it either way
    EXPECT_EQ(c.uExpected, CheckTouchpad(&bNotListed));
    EXPECT_EQ(c.bNotListed, bNotListed);
    EXPECT_THAT(ReadLines(_log), ::testing::ElementsAreArray(c.calls));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"VeltCom.dll")) << "library not freed";
}

const char kProbeDisabled[] = "GetProperty 1 0x10000171 0 -> ";

const TouchpadCase kTouchpadCases[] = {
    {"TouchpadEnabled", "[device0]\r\nbuild=0x076D071A\r\n", 0, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 1", "CreateDevice 1 -> 0",
      "Select 1 1", std::string(kProbeDisabled) + "0 0", "ReleaseDevice 1", "ReleaseApi"}},
    {"DisabledReadsTwo", "[device0]\r\ndisabled=2\r\n", 0, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 1", "CreateDevice 1 -> 0",
      "Select 1 1", std::string(kProbeDisabled) + "0 2", "ReleaseDevice 1", "ReleaseApi"}},
    {"TouchpadSwitchedOff", "[device0]\r\ndisabled=1\r\n", IDS_ERR_TOUCHPAD_DISABLED, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 1", "CreateDevice 1 -> 0",
      "Select 1 1", std::string(kProbeDisabled) + "0 1", "ReleaseDevice 1", "ReleaseApi"}},
    {"PropertyUnreadable", "[device0]\r\ndisabled_fails=1\r\n", IDS_ERR_TOUCHPAD_DISABLED, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 1", "CreateDevice 1 -> 0",
      "Select 1 1", std::string(kProbeDisabled) + "-2147467259 0", "ReleaseDevice 1", "ReleaseApi"}},
    {"DeviceObjectFails", "[device0]\r\ncreate_fails=1\r\n", IDS_ERR_TOUCHPAD_DISABLED, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 1", "CreateDevice 1 -> -2147467259",
      "ReleaseApi"}},
    // A touchpad on the raw SMBus connection: the second search never happens.
    {"SmbusDriverDisabled", "[device0]\r\nsmbus=1\r\n", IDS_ERR_SMBUS_DRIVER_DISABLED, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 0 1", "ReleaseApi"}},
    {"NoDevice", "devices=0\r\n", 0, TRUE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 1 0", "ReleaseApi"}},
    {"OnlyOtherDevices", "[device0]\r\ntouchpad=0\r\n", 0, TRUE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 1 0", "ReleaseApi"}},
    // The second device is the touchpad: its handle comes from the search, not a constant.
    {"TouchpadIsSecondDevice", "[device0]\r\ntouchpad=0\r\n[device1]\r\nbuild=0x076D071A\r\n", 0, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 2", "CreateDevice 2 -> 0",
      "Select 2 2", "GetProperty 2 0x10000171 0 -> 0 0", "ReleaseDevice 2", "ReleaseApi"}},
    {"ApiCannotBeCreated", "create_fails=1\r\n", IDS_ERR_TOUCHPAD_NOT_FOUND, FALSE,
     {"CreateApi export -2147467259"}},
};

INSTANTIATE_TEST_SUITE_P(Checks, TouchpadCheck, ::testing::ValuesIn(kTouchpadCases),
                         [](const ::testing::TestParamInfo<TouchpadCase>& i) { return std::string(i.param.name); });

// The vendor library is looked up by bare name. A copy lying in the current folder must not
// be the one that is loaded; copies in the system folders or on PATH still are.
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = TempFolder();
        _cwd = _dir + L"\\cwd";
        _onPath = _dir + L"\\onpath";
        CreateDirectoryW(_cwd.c_str(), NULL);
        CreateDirectoryW(_onPath.c_str(), NULL);
        WCHAR szSystem[MAX_PATH];
        GetSystemDirectoryW(szSystem, MAX_PATH);
        _installed = std::wstring(szSystem) + L"\\VeltCom.dll";
    }
    void TearDown() override
    {
        DeleteFileW((_cwd + L"\\PlantedLib.dll").c_str());
        DeleteFileW((_onPath + L"\\PathLib.dll").c_str());
        RemoveDirectoryW(_cwd.c_str());
        RemoveDirectoryW(_onPath.c_str());
        RemoveDirectoryW(_dir.c_str());
    }
    // Runs touchpad_probe.exe in _cwd with PATH extended by _onPath.
    DWORD RunProbe(LPCWSTR pszDllName)
    {
        WCHAR szProbe[MAX_PATH];
        GetModuleFileNameW(NULL, szProbe, MAX_PATH);
        *(wcsrchr(szProbe, L'\\') + 1) = 0;
        StringCchCatW(szProbe, MAX_PATH, L"touchpad_probe.exe");
        WCHAR szCmd[2 * MAX_PATH];
        StringCchPrintfW(szCmd, ARRAYSIZE(szCmd), L"\"%s\" %s", szProbe, pszDllName);

        WCHAR szOldPath[8192];
        DWORD cchOld = GetEnvironmentVariableW(L"PATH", szOldPath, ARRAYSIZE(szOldPath));
        std::wstring newPath = _onPath + L";" + (cchOld ? szOldPath : L"");
        SetEnvironmentVariableW(L"PATH", newPath.c_str());

        STARTUPINFOW si;
        ZeroMemory(&si, sizeof(si));
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi;
        ZeroMemory(&pi, sizeof(pi));
        DWORD dwExit = 0xFFFFFFFF;
        if (CreateProcessW(szProbe, szCmd, NULL, NULL, FALSE, 0, NULL, _cwd.c_str(), &si, &pi)) {
            if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
                GetExitCodeProcess(pi.hProcess, &dwExit);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        SetEnvironmentVariableW(L"PATH", cchOld ? szOldPath : NULL);
        return dwExit;
    }
    std::wstring _dir, _cwd, _onPath, _installed;
};

TEST_F(LibrarySearch, CurrentFolderIsLeftOutButPathIsNot)
{
    ASSERT_TRUE(CopyFileW(_installed.c_str(), (_cwd + L"\\PlantedLib.dll").c_str(), FALSE))
        << "the test prefix has no VeltCom.dll in its system folder";
    ASSERT_TRUE(CopyFileW(_installed.c_str(), (_onPath + L"\\PathLib.dll").c_str(), FALSE));

    DWORD dwPlanted = RunProbe(L"PlantedLib.dll");
    ASSERT_NE(0xFFFFFFFFu, dwPlanted);
    EXPECT_EQ(0u, dwPlanted & 0xFFFF) << "the installed VeltCom.dll plays a touchpad that passes";
    EXPECT_TRUE(dwPlanted & 0x10000) << "a new process finds DLLs in its current folder; the test proves nothing";
    EXPECT_FALSE(dwPlanted & 0x20000) << "after the check a DLL in the current folder is still loaded";

    DWORD dwOnPath = RunProbe(L"PathLib.dll");
    EXPECT_TRUE(dwOnPath & 0x10000);
    EXPECT_TRUE(dwOnPath & 0x20000) << "the check took PATH out of the library search";
}

}  // namespace
