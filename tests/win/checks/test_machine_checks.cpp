// The checks that ask Windows: elevation and AC power through the simulated notebook, the
// Windows version through Wine's per-program version setting in a child process.
#include <windows.h>
#include <strsafe.h>

#include <string>

#include <gtest/gtest.h>

#include "checks.h"
#include "resource.h"
#include "sim_notebook.h"

namespace {

// Each case prints as its name, so the test names stay the same from build to build.
struct ElevationCase {
    const char* name;
    BOOL bOpen;
    BOOL bQuery;
    DWORD dwType;
    UINT uExpected;
};

void PrintTo(const ElevationCase& c, std::ostream* os)
{
    *os << c.name;
}

class ElevationCheck : public ::testing::TestWithParam<ElevationCase> {};

TEST_P(ElevationCheck, RefusesOnlyTheFullTokenAndClosesIt)
{
    const ElevationCase& c = GetParam();
    // The simulated machine is shared by the cases in this process, so each starts from the
    // defaults before setting its own token.
    SimNotebook::ResetMachine();
    SimNotebook::SetElevation(c.bOpen, c.bQuery, c.dwType);
    EXPECT_EQ(c.uExpected, CheckElevation());
    EXPECT_EQ(0, SimNotebook::OpenTokenCount()) << "token handle left open";
}

// The last two rows keep the full token type, which the first row refuses, so their 0 can only
// come from the failed open or query: a check that cannot find out lets the run continue.
const ElevationCase kElevationCases[] = {
    {"RunAsAdministrator", TRUE, TRUE, TokenElevationTypeFull, IDS_ERR_RUN_AS_ADMIN_SELECTED},
    {"NormalStartUnderUac", TRUE, TRUE, TokenElevationTypeLimited, 0},
    {"NoUacOrBuiltInAdmin", TRUE, TRUE, TokenElevationTypeDefault, 0},
    {"TokenCannotBeOpened", FALSE, TRUE, TokenElevationTypeFull, 0},
    {"QueryFailsOnFullToken", TRUE, FALSE, TokenElevationTypeFull, 0},
};

// Names become part of the test names, where gtest accepts only letters, digits and underscores
// and wants no duplicates within a suite; a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Checks, ElevationCheck, ::testing::ValuesIn(kElevationCases),
                         [](const ::testing::TestParamInfo<ElevationCase>& i) { return std::string(i.param.name); });

struct PowerCase {
    const char* name;
    BOOL bCall;
    // As in SYSTEM_POWER_STATUS: 0 is offline, 1 online, 255 unknown.
    BYTE bAcLine;
    BYTE bBatteryFlag;
    UINT uExpected;
};

void PrintTo(const PowerCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcPowerCheck : public ::testing::TestWithParam<PowerCase> {};

TEST_P(AcPowerCheck, RefusesOnlyWhenOnBattery)
{
    const PowerCase& c = GetParam();
    SimNotebook::ResetMachine();
    SimNotebook::SetPowerStatus(c.bCall, c.bAcLine, c.bBatteryFlag);
    EXPECT_EQ(c.uExpected, CheckAcPower());
}

const PowerCase kPowerCases[] = {
    {"OnBattery", TRUE, 0, 1, IDS_ERR_NO_AC_ADAPTER},
    {"OnBatteryCharging", TRUE, 0, 8, IDS_ERR_NO_AC_ADAPTER},
    {"Plugged", TRUE, 1, 1, 0},
    {"PluggedWithoutBattery", TRUE, 1, 128, 0},
    {"Undetermined", TRUE, 255, 1, 0},
    // The battery flag is not this check's business, at any of its edges: 255 (unknown, with an
    // unknown percentage) and the no-battery bit beside others.
    {"PluggedBatteryUnknown", TRUE, 1, 255, 0},
    {"OnBatteryFlagUnknown", TRUE, 0, 255, IDS_ERR_NO_AC_ADAPTER},
    {"UndeterminedBatteryUnknown", TRUE, 255, 255, 0},
    {"PluggedNoBatteryBesideCharging", TRUE, 1, 128 | 8, 0},
    {"QueryFails", FALSE, 0, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Checks, AcPowerCheck, ::testing::ValuesIn(kPowerCases),
                         [](const ::testing::TestParamInfo<PowerCase>& i) { return std::string(i.param.name); });

// Wine reports the Windows version that HKCU\Software\Wine\AppDefaults\<exe>\Version names,
// read when the process starts; the probe is a child process with the check inside. Each case
// runs its own copy of the probe under a name of its own, so cases may run side by side.
struct OsCase {
    const char* name;
    const wchar_t* pszWineVersion;
    UINT uExpected;
};

void PrintTo(const OsCase& c, std::ostream* os)
{
    *os << c.name;
}

class OsVersionCheck : public ::testing::TestWithParam<OsCase> {
protected:
    static bool RunningOnWine()
    {
        HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
        // Wine's ntdll exports this function and the one in Windows does not.
        return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
    }
    // Runs after a skip or a failed assertion too, so it removes only what the test got as far as
    // recording. The test on _key also keeps the tree delete from being aimed at HKEY_CURRENT_USER
    // itself.
    void TearDown() override
    {
        if (!_key.empty())
            RegDeleteTreeW(HKEY_CURRENT_USER, _key.c_str());
        if (!_probe.empty())
            DeleteFileW(_probe.c_str());
    }
    std::wstring _key, _probe;
};

TEST_P(OsVersionCheck, RefusesWindowsBefore7)
{
    const OsCase& c = GetParam();
    if (!RunningOnWine())
        GTEST_SKIP() << "the reported Windows version can only be chosen under Wine";

    WCHAR szBuilt[MAX_PATH];
    DWORD cch = GetModuleFileNameW(NULL, szBuilt, MAX_PATH);
    // A return of MAX_PATH means the path was cut off.
    ASSERT_TRUE(cch > 0 && cch < MAX_PATH);
    WCHAR* pSlash = wcsrchr(szBuilt, L'\\');
    ASSERT_NE(nullptr, pSlash);
    *(pSlash + 1) = 0;
    ASSERT_HRESULT_SUCCEEDED(StringCchCatW(szBuilt, MAX_PATH, L"os_version_probe.exe"));

    WCHAR szName[64], szTemp[MAX_PATH], szProbe[MAX_PATH];
    // In a wide format %S takes the narrow case name: Win7 in process 1234 gives
    // os_probe_Win7_1234.exe. The process ID keeps simultaneous runs of the test program apart.
    ASSERT_HRESULT_SUCCEEDED(StringCchPrintfW(szName, 64, L"os_probe_%S_%lu.exe", c.name, GetCurrentProcessId()));
    GetTempPathW(MAX_PATH, szTemp);
    ASSERT_HRESULT_SUCCEEDED(StringCchPrintfW(szProbe, MAX_PATH, L"%s%s", szTemp, szName));
    ASSERT_TRUE(CopyFileW(szBuilt, szProbe, FALSE));
    _probe = szProbe;
    _key = std::wstring(L"Software\\Wine\\AppDefaults\\") + szName;
    // Must be in place before the probe starts. The call creates the key if needed, and the size
    // is in bytes with the terminator: "win7" gives (4 + 1) * 2 = 10.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, _key.c_str(), L"Version", REG_SZ, c.pszWineVersion,
                                             (DWORD)((wcslen(c.pszWineVersion) + 1) * sizeof(WCHAR))));

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    ASSERT_TRUE(CreateProcessW(szProbe, NULL, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) << GetLastError();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    // Starts at a value no case expects, so an unread exit code cannot pass for 0.
    DWORD dwExit = 0xFFFFFFFF;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &dwExit));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(c.uExpected, dwExit);
}

// Vista and Win7 sit on either side of the limit.
const OsCase kOsCases[] = {
    {"WinXP", L"winxp", IDS_ERR_UNSUPPORTED_OS},
    {"Vista", L"vista", IDS_ERR_UNSUPPORTED_OS},
    {"Win7", L"win7", 0},
    {"Win8", L"win8", 0},
    {"Win81", L"win81", 0},
    {"Win10", L"win10", 0},
};

INSTANTIATE_TEST_SUITE_P(Checks, OsVersionCheck, ::testing::ValuesIn(kOsCases),
                         [](const ::testing::TestParamInfo<OsCase>& i) { return std::string(i.param.name); });

}  // namespace
