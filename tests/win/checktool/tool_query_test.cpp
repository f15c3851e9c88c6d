// The firmware ID tool's query as TapCheck runs it: a stand-in tool (query_child.exe, copied
// into a scratch folder as the staged SquirrowInfo.exe) writes to the pipe; what comes back, how
// much of it, from which working folder; a warning on its standard error; the handles it may
// use; a tool that hangs is ended and gone; and the answer's line taken apart.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "process_runner.h"
#include "staging_paths.h"
#include "tool_query.h"

namespace {

std::wstring ExeDir()
{
    WCHAR szPath[MAX_PATH] = {};
    GetModuleFileNameW(NULL, szPath, MAX_PATH);
    std::wstring path = szPath;
    return path.substr(0, path.find_last_of(L'\\'));
}

class ToolQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WCHAR szTemp[MAX_PATH] = {};
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, szTemp));
        ASSERT_NE(0u, GetTempFileNameW(szTemp, L"tcq", 0, g_szWorkDir));
        ASSERT_TRUE(DeleteFileW(g_szWorkDir));
        ASSERT_TRUE(CreateDirectoryW(g_szWorkDir, NULL));
        _tool = std::wstring(g_szWorkDir) + L"\\SquirrowInfo.exe";
        ASSERT_TRUE(CopyFileW((ExeDir() + L"\\query_child.exe").c_str(), _tool.c_str(), TRUE));
    }

    void TearDown() override
    {
        SetEnvironmentVariableA("TAPVERK_TEST_QUERY", NULL);
        DeleteFileW(_tool.c_str());
        RemoveDirectoryW(g_szWorkDir);
        g_szWorkDir[0] = L'\0';
    }

    DWORD Run(const char* pszAction, DWORD dwTimeoutMs, DWORD cbOutput = sizeof(_szOutput))
    {
        SetEnvironmentVariableA("TAPVERK_TEST_QUERY", pszAction);
        return RunToolQuery(_tool.c_str(), dwTimeoutMs, &_dwExitCode, _szOutput, cbOutput);
    }

    std::wstring _tool;
    DWORD _dwExitCode = 0;
    char _szOutput[512] = {};
};

TEST_F(ToolQuery, ReadsTheAnswerExactlyFromTheToolRunInTheStagingFolder)
{
    ASSERT_EQ(0u, Run("print Squirrow ID: 1194684;1164733\\r\\n", 60000));
    EXPECT_EQ(3u, _dwExitCode);
    EXPECT_STREQ("Squirrow ID: 1194684;1164733\r\n", _szOutput);

    ASSERT_EQ(0u, Run("cwd", 60000));
    EXPECT_EQ(0u, _dwExitCode);
    char szWorkDir[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, g_szWorkDir, -1, szWorkDir, sizeof(szWorkDir), NULL, NULL);
    EXPECT_EQ(0, _stricmp(szWorkDir, _szOutput)) << _szOutput;
}

TEST_F(ToolQuery, KeepsWhatFitsOfALongAnswer)
{
    // More than the buffer, less than the pipe holds: the tool ends by itself.
    ASSERT_EQ(0u, Run("long 4000", 60000, 100));
    EXPECT_EQ(3u, _dwExitCode);
    EXPECT_EQ(std::string(99, '7'), std::string(_szOutput));
}

TEST_F(ToolQuery, AToolThatHangsIsEndedAndGoneAndAMissingOneFails)
{
    ASSERT_EQ((DWORD)RUN_TIMEOUT, Run("hang", 1000));
    EXPECT_EQ((DWORD)-1, _dwExitCode);
    EXPECT_STREQ("", _szOutput);
    // Gone: its file can be removed at once, as TapCheck removes the staging folder.
    EXPECT_TRUE(DeleteFileW(_tool.c_str())) << GetLastError();

    EXPECT_EQ((DWORD)RUN_FAILED, Run("print x", 60000));
    EXPECT_EQ((DWORD)-1, _dwExitCode);
}

TEST_F(ToolQuery, AWarningOnStandardErrorLeavesTheAnswerWholeAndTheToolInheritsNothingElse)
{
    ASSERT_EQ(0u, Run("warn Squirrow ID: 1194684\\r\\n", 60000));
    EXPECT_EQ(3u, _dwExitCode);
    EXPECT_STREQ("Squirrow ID: 1194684\r\n", _szOutput);
    WCHAR szIds[32];
    EXPECT_TRUE(ParseQueryIds(_szOutput, szIds, ARRAYSIZE(szIds)));

    // An inheritable handle of ours, as TapCheck's redirected report file is one, stays ours.
    SECURITY_ATTRIBUTES sa = { sizeof(sa), NULL, TRUE };
    HANDLE hSemaphore = CreateSemaphoreW(&sa, 0, 10, NULL);
    ASSERT_NE((HANDLE)NULL, hSemaphore);
    char szAction[64];
    sprintf_s(szAction, sizeof(szAction), "semaphore %lu", (unsigned long)(ULONG_PTR)hSemaphore);
    ASSERT_EQ(0u, Run(szAction, 60000));
    EXPECT_EQ(0u, _dwExitCode);
    EXPECT_STREQ("not inherited", _szOutput);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(hSemaphore, 0)) << "the tool released our semaphore";
    CloseHandle(hSemaphore);
}

TEST(QueryAnswer, OnlyTheToolsOwnLineGivesIds)
{
    struct Row {
        const char* pszOutput;
        BOOL bIds;
        const WCHAR* pszIds;
    } rows[] = {
        { "Squirrow ID: 1194684\r\n", TRUE, L"1194684" },
        { "Squirrow ID: 1194684;1164733\r\n", TRUE, L"1194684;1164733" },
        { "No ID", FALSE, L"" },
        { "No devices found.", FALSE, L"" },
        { "", FALSE, L"" },
        { "Squirrow ID: \r\n", FALSE, L"" },
        { "Squirrow ID: 1194684;\r\n", FALSE, L"" },
        { "Squirrow ID: ;1194684\r\n", FALSE, L"" },
        { "Squirrow ID: 1194684;;1164733\r\n", FALSE, L"" },
        { "Squirrow ID: 1194684\n", FALSE, L"" },
        { "Squirrow ID: 1194684", FALSE, L"" },
        { "Squirrow ID: 1194684\r\nmore", FALSE, L"" },
        { "Squirrow ID: 11946x84\r\n", FALSE, L"" },
        { "squirrow id: 1194684\r\n", FALSE, L"" },
        { " Squirrow ID: 1194684\r\n", FALSE, L"" },
    };
    for (const Row& row : rows) {
        WCHAR szIds[32];
        EXPECT_EQ(row.bIds, ParseQueryIds(row.pszOutput, szIds, ARRAYSIZE(szIds))) << row.pszOutput;
        EXPECT_STREQ(row.pszIds, szIds) << row.pszOutput;
    }
    // IDs longer than the buffer are cut, still terminated.
    WCHAR szShort[4];
    EXPECT_TRUE(ParseQueryIds("Squirrow ID: 1194684\r\n", szShort, ARRAYSIZE(szShort)));
    EXPECT_STREQ(L"119", szShort);
}

}  // namespace
