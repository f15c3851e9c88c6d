// The touchpad check against the substitute VeltCom.dll installed in the test prefix: outcome,
// touchpad-not-listed flag and, from the library's call log, exactly which vendor calls were
// made and that every object was released and the library freed. Then the check in child
// processes: where the library is searched for, and round after round against both builds of
// the library, whose VeltCreateAPI exports differ in calling convention.
#include <windows.h>
#include <strsafe.h>

#include <stdio.h>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "checks.h"
#include "resource.h"
#include "veltsim_scenario.h"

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

// This test program's folder, with a trailing backslash; the probes are built into it.
std::wstring TestFolder()
{
    WCHAR szPath[MAX_PATH];
    GetModuleFileNameW(NULL, szPath, MAX_PATH);
    *(wcsrchr(szPath, L'\\') + 1) = 0;
    return szPath;
}

// Runs the program with the arguments in the folder and returns its exit code, or 0xFFFFFFFF
// when it could not be started or did not end in time.
DWORD RunChild(const std::wstring& exe, LPCWSTR pszArgs, const std::wstring& cwd, DWORD dwTimeoutMs = 60000)
{
    WCHAR szCmd[2 * MAX_PATH];
    StringCchPrintfW(szCmd, ARRAYSIZE(szCmd), L"\"%s\" %s", exe.c_str(), pszArgs);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    DWORD dwExit = 0xFFFFFFFF;
    if (CreateProcessW(exe.c_str(), szCmd, NULL, NULL, FALSE, 0, NULL, cwd.c_str(), &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &dwExit);
        else
            TerminateProcess(pi.hProcess, 0xFFFFFFFF);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return dwExit;
}

// The line the substitute writes before the calls of each load, for its stdcall or cdecl build
// loaded by the named program of this test's processor.
std::string LoadLine(const char* pszConvention, const char* pszProgram)
{
    return std::string("Load " VELTSIM_PROCESSOR " ") + pszConvention + " " + pszProgram;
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
    std::vector<std::string> calls = { LoadLine("stdcall", "checks_test.exe") };
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_THAT(ReadLines(_log), ::testing::ElementsAreArray(calls));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"VeltCom.dll")) << "library not freed";
}

const char kProbeDisabled[] = "GetProperty 1 0x10000171 0 -> ";

const TouchpadCase kTouchpadCases[] = {
    {"TouchpadEnabled", "[device0]\r\nbuild=" BUILD_TEXT(BUILD_OLD_RAW_BUILD) "\r\n", 0, FALSE,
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
    {"TouchpadIsSecondDevice", "[device0]\r\ntouchpad=0\r\n[device1]\r\nbuild=" BUILD_TEXT(BUILD_OLD_RAW_BUILD) "\r\n", 0, FALSE,
     {"CreateApi export 0", "FindDevice 2 2 0 -> 1 0", "FindDevice 0 2 0 -> 0 2", "CreateDevice 2 -> 0",
      "Select 2 2", "GetProperty 2 0x10000171 0 -> 0 0", "ReleaseDevice 2", "ReleaseApi"}},
    {"ApiCannotBeCreated", "create_fails=1\r\n", IDS_ERR_TOUCHPAD_NOT_FOUND, FALSE,
     {"CreateApi export -2147467259"}},
};

INSTANTIATE_TEST_SUITE_P(Checks, TouchpadCheck, ::testing::ValuesIn(kTouchpadCases),
                         [](const ::testing::TestParamInfo<TouchpadCase>& i) { return std::string(i.param.name); });

// The vendor library is the installed copy, never a VeltCom.dll lying beside the program or in
// the current folder, as in a downloads folder that the program was started from. The planted
// copies are the cdecl build, whose load line tells it from the installed stdcall build.
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        _dir = TempFolder();
        _app = _dir + L"\\app";
        _cwd = _dir + L"\\cwd";
        _ini = _dir + L"\\scenario.ini";
        _log = _dir + L"\\calls.log";
        CreateDirectoryW(_app.c_str(), NULL);
        CreateDirectoryW(_cwd.c_str(), NULL);
    }
    void TearDown() override
    {
        for (const std::wstring& f : { _app + L"\\touchpad_probe.exe", _app + L"\\VeltCom.dll", _cwd + L"\\VeltCom.dll", _ini, _log })
            DeleteFileW(f.c_str());
        RemoveDirectoryW(_app.c_str());
        RemoveDirectoryW(_cwd.c_str());
        RemoveDirectoryW(_dir.c_str());
    }
    std::wstring _dir, _app, _cwd, _ini, _log;
};

TEST_F(LibrarySearch, TheInstalledCopyNeverOneBesideTheProgramOrInTheCurrentFolder)
{
    std::wstring planted = TestFolder() + VELTCOM_BUILDS_FROM_TEST + L"\\cdecl\\VeltCom.dll";
    ASSERT_TRUE(CopyFileW((TestFolder() + L"touchpad_probe.exe").c_str(), (_app + L"\\touchpad_probe.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(planted.c_str(), (_app + L"\\VeltCom.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(planted.c_str(), (_cwd + L"\\VeltCom.dll").c_str(), FALSE));
    ASSERT_TRUE(WritePrivateProfileStringW(L"api", L"log", _log.c_str(), _ini.c_str()));

    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, _ini.c_str());
    DWORD dwExit = RunChild(_app + L"\\touchpad_probe.exe", L"", _cwd);
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, NULL);
    EXPECT_EQ(0u, dwExit) << "the installed VeltCom.dll plays a touchpad that passes";
    std::vector<std::string> lines = ReadLines(_log);
    ASSERT_FALSE(lines.empty()) << "no vendor library was loaded";
    EXPECT_EQ(LoadLine("stdcall", "touchpad_probe.exe"), lines[0]);
    for (const std::string& line : lines)
        EXPECT_EQ(std::string::npos, line.find("cdecl")) << line;
}

// On i686 a VeltCreateAPI export of the other calling convention than the declared one leaves
// the stack pointer 4 bytes off after the call. Each build of the library is copied with the
// loop probe into a folder of their own, where the probe loads it by its full path, and the
// probe runs the updater's check round after round in one process with values held in
// registers around it: a call that let the difference through would crash the probe or
// change those values. On x86_64 both builds share the one convention and must pass alike.
struct ConventionCase {
    const char* name;
    const char* convention;   // as the library's load line names it
    LPCWSTR pszBuildFolder;   // the build's folder under the library's build folder
};

void PrintTo(const ConventionCase& c, std::ostream* os)
{
    *os << c.name;
}

const DWORD kRounds = 30;   // three outcomes, ten times each
// A round takes about 25 ms under wine64; the i686 runs may be emulated and far slower.
const DWORD kLoopTimeoutMs = 600000;

class ExportConvention : public ::testing::TestWithParam<ConventionCase> {
protected:
    void SetUp() override
    {
        _root = TempFolder();
        _dir = _root + L"\\convention";
        CreateDirectoryW(_dir.c_str(), NULL);
        _probe = _dir + L"\\touchpad_loop_probe.exe";
        _dll = _dir + L"\\VeltCom.dll";
        _ini = _dir + L"\\scenario.ini";
        _log = _dir + L"\\calls.log";
        std::wstring built = TestFolder() + VELTCOM_BUILDS_FROM_TEST + GetParam().pszBuildFolder + L"VeltCom.dll";
        ASSERT_TRUE(CopyFileW((TestFolder() + L"touchpad_loop_probe.exe").c_str(), _probe.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(built.c_str(), _dll.c_str(), FALSE)) << "not built: " << ::testing::PrintToString(built);
        ASSERT_TRUE(WritePrivateProfileStringW(L"api", L"log", _log.c_str(), _ini.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"device0", L"build", BUILD_WIDE(BUILD_TEXT(BUILD_OLD_RAW_BUILD)), _ini.c_str()));
    }
    void TearDown() override
    {
        for (const std::wstring* pFile : { &_probe, &_dll, &_ini, &_log })
            DeleteFileW(pFile->c_str());
        RemoveDirectoryW(_dir.c_str());
        RemoveDirectoryW(_root.c_str());
    }
    std::wstring _root, _dir, _probe, _dll, _ini, _log;
};

TEST_P(ExportConvention, EveryRoundOfTheCheckHasItsOutcomeAndLeavesTheCallerIntact)
{
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, _ini.c_str());
    WCHAR szRounds[16];
    StringCchPrintfW(szRounds, ARRAYSIZE(szRounds), L"%lu", kRounds);
    DWORD dwExit = RunChild(_probe, szRounds, _dir, kLoopTimeoutMs);
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, NULL);
    EXPECT_EQ(kRounds, dwExit) << "rounds with the right outcome, or 0x7FFF: values held across the check changed";

    std::vector<std::string> lines = ReadLines(_log);
    auto count = [&lines](const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    };
    // Each round loaded this very build anew and released all it obtained; two rounds in three
    // got as far as a device object.
    EXPECT_EQ(kRounds, count(LoadLine(GetParam().convention, "touchpad_loop_probe.exe")));
    EXPECT_EQ(kRounds, count("Load "));
    EXPECT_EQ(kRounds, count("CreateApi export 0"));
    EXPECT_EQ(kRounds, count("ReleaseApi"));
    EXPECT_EQ(kRounds * 2 / 3, count("ReleaseDevice"));
}

const ConventionCase kConventionCases[] = {
    {"StdcallExport", "stdcall", L"\\"},
    {"CdeclExport", "cdecl", L"\\cdecl\\"},
};

INSTANTIATE_TEST_SUITE_P(Checks, ExportConvention, ::testing::ValuesIn(kConventionCases),
                         [](const ::testing::TestParamInfo<ConventionCase>& i) { return std::string(i.param.name); });

}  // namespace
