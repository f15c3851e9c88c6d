// The substitute reflash tool, run through RunProcessAndWait in a folder laid out as staging
// lays it out: what it accepts, what it refuses, and that its success is what SquirrowInfo
// then reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "process_runner.h"
#include "staging_paths.h"
#include "veltsim_scenario.h"

namespace {

// Command line, image name, builds and IDs come from the build settings, so the expectations
// follow when those change.
const WCHAR kArgs[] = BUILD_WIDE(BUILD_REFLASH_PARAMETERS);
// The leading backslash lets the name be appended to _dir as it is.
const WCHAR kImage[] = BUILD_WIDE("\\" BUILD_IMAGE_NAME);
const WCHAR kOldBuild[] = BUILD_WIDE(BUILD_TEXT(BUILD_OLD_RAW_BUILD));
const WCHAR kNewBuild[] = BUILD_WIDE(BUILD_TEXT(BUILD_NEW_RAW_BUILD));
const WCHAR kCheckOld[] = BUILD_WIDE("/I " BUILD_TEXT(BUILD_OLD_SQUIRROW_ID));
const WCHAR kCheckNew[] = BUILD_WIDE("/I " BUILD_TEXT(BUILD_NEW_SQUIRROW_ID));

// Gives each test its own folder with the image and a scenario file. That file works both ways:
// the tests set the tool's behaviour in it, and the tool writes its results back, which Value and
// Build read.
class ReflashSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        WCHAR szTemp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, szTemp);
        // The process id keeps parallel runs apart and the tick count keeps tests of one run
        // apart. Should a name still be taken, CreateDirectoryW fails and the assertion stops the
        // test.
        _dir = std::wstring(szTemp) + L"reflash-sim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(_dir.c_str(), NULL));
        // A global that outlives the test, which is why TearDown empties it again.
        wcscpy_s(g_szWorkDir, STAGING_PATH_CCH, _dir.c_str());
        _image = _dir + kImage;
        ASSERT_TRUE(CopyFileW(TEST_PLACEHOLDER_IMAGE, _image.c_str(), FALSE));
        _scenario = _dir + L"\\scenario.ini";
        WritePrivateProfileStringW(L"device0", L"build", kOldBuild, _scenario.c_str());
        // Set in this process so that the tools it starts inherit it.
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", _scenario.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", NULL);
        g_szWorkDir[0] = L'\0';
        // RemoveDirectoryW takes an empty folder only, so the files go first.
        for (const WCHAR* pszName : { kImage, L"\\scenario.ini" })
            DeleteFileW((_dir + pszName).c_str());
        // Gives up after 40 tries of 250 ms, about 10 s, and then leaves the folder behind.
        for (int i = 0; i < 40 && !RemoveDirectoryW(_dir.c_str()); ++i)
            Sleep(250);  // the tool's console host may hold the folder for a moment
    }

    // Folds two outcomes into one number: a nonzero result of the run itself, such as RUN_TIMEOUT,
    // comes before the tool's exit code. 0 therefore means that the tool started, ended in time
    // and exited with 0.
    DWORD Run(LPCWSTR pszFile, LPCWSTR pszArgs, DWORD dwTimeoutMs = 60000)
    {
        DWORD dwExit = 0;
        DWORD dwResult = RunProcessAndWait(pszFile, pszArgs, NULL, &dwExit, dwTimeoutMs, FALSE);
        return dwResult != 0 ? dwResult : dwExit;
    }
    std::wstring Value(LPCWSTR pszSection, LPCWSTR pszKey)
    {
        // A missing key reads as an empty string, just like an empty value.
        WCHAR sz[64] = {};
        GetPrivateProfileStringW(pszSection, pszKey, L"", sz, 64, _scenario.c_str());
        return sz;
    }
    std::wstring Build() { return Value(L"device0", L"build"); }
    void Set(LPCWSTR pszKey, LPCWSTR pszValue)
    {
        WritePrivateProfileStringW(L"reflash", pszKey, pszValue, _scenario.c_str());
    }

    std::wstring _dir, _image, _scenario;
};

TEST_F(ReflashSim, FlashesTheStagedImageAndSquirrowInfoThenReportsTheNewBuild)
{
    // Shows that the old ID matches before the flash; without it the 1 at the end could come from
    // a check that never matches.
    EXPECT_EQ(0u, Run(TEST_INFOTOOL_EXE, kCheckOld));
    EXPECT_EQ(0u, Run(TEST_REFLASH_EXE, kArgs));
    EXPECT_EQ(kNewBuild, Build());
    EXPECT_EQ(0u, Run(TEST_INFOTOOL_EXE, kCheckNew));
    EXPECT_EQ(1u, Run(TEST_INFOTOOL_EXE, kCheckOld));
    EXPECT_EQ(1u, GetPrivateProfileIntW(L"reflash", L"runs", 0, _scenario.c_str()));
}

// Whole runs check which processor's build of the tool the updater started; a refused start
// counts as well.
TEST_F(ReflashSim, RecordsTheProcessorOfItsBuild)
{
    // A known value beforehand proves that the refused run itself wrote the entry.
    Set(L"ran", L"none");
    // 87 is ERROR_INVALID_PARAMETER.
    EXPECT_EQ(87u, Run(TEST_REFLASH_EXE, L""));
    EXPECT_EQ(L"" VELTSIM_PROCESSOR, Value(L"reflash", L"ran"));
}

TEST_F(ReflashSim, RefusesAnyOtherCommandLine)
{
    // No arguments, another image, one argument too many, lower-case switches and a missing image:
    // the line has to match exactly, case included.
    for (LPCWSTR pszArgs : { L"", L"/S 2 /F 0 /W 2 /I other.img", BUILD_WIDE(BUILD_REFLASH_PARAMETERS " x"),
                             BUILD_WIDE("/s 2 /f 0 /w 2 /i " BUILD_IMAGE_NAME), L"/S 2 /F 0 /W 2" }) {
        EXPECT_EQ(87u, Run(TEST_REFLASH_EXE, pszArgs)) << testing::PrintToString(std::wstring(pszArgs));
    }
    EXPECT_EQ(kOldBuild, Build());
}

TEST_F(ReflashSim, RefusesAMissingOrDifferentImage)
{
    ASSERT_TRUE(DeleteFileW(_image.c_str()));
    // 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(2u, Run(TEST_REFLASH_EXE, kArgs));

    ASSERT_TRUE(CopyFileW(TEST_PLACEHOLDER_IMAGE, _image.c_str(), FALSE));
    HANDLE h = CreateFileW(_image.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Overwrites one byte inside the file, so its name and presence stay right and only the
    // content can give it away.
    SetFilePointer(h, 100, NULL, FILE_BEGIN);
    DWORD cb = 0;
    WriteFile(h, "#", 1, &cb, NULL);
    // The handle shares nothing, so the tool could not open the image while it is open.
    CloseHandle(h);
    // 13 is ERROR_INVALID_DATA.
    EXPECT_EQ(13u, Run(TEST_REFLASH_EXE, kArgs));
    EXPECT_EQ(kOldBuild, Build());
}

TEST_F(ReflashSim, ScenarioSetsTheExitCodeAndTheDuration)
{
    Set(L"exit", L"5");
    EXPECT_EQ(5u, Run(TEST_REFLASH_EXE, kArgs));
    EXPECT_EQ(kOldBuild, Build()) << "a failed flash must not change the build";

    Set(L"exit", L"0");
    Set(L"duration_ms", L"4000");
    // The wait ends after 500 ms of the 4000 ms, but the tool is not stopped.
    EXPECT_EQ(RUN_TIMEOUT, Run(TEST_REFLASH_EXE, kArgs, 500)) << "the flash did not take its time";
    // The build changing later proves that the tool ran on. Waiting for it, at most about 20 s,
    // also lets the flash finish before TearDown deletes its files.
    for (int i = 0; i < 200 && Build() != kNewBuild; ++i)
        Sleep(100);
    EXPECT_EQ(kNewBuild, Build());
}

}  // namespace
