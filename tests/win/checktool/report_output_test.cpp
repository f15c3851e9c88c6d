// TapCheck's report redirected to a file: UTF-8 with the byte order mark at the start of a new
// file, none when appended to a file that has text already, and characters beyond the basic
// plane kept whole where a long text is written in pieces.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "report_output.h"

namespace {

class ReportOutputFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WCHAR szTemp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, szTemp));
        ASSERT_NE(0u, GetTempFileNameW(szTemp, L"tco", 0, _szPath));
        _hSavedOut = GetStdHandle(STD_OUTPUT_HANDLE);
    }

    void TearDown() override
    {
        SetStdHandle(STD_OUTPUT_HANDLE, _hSavedOut);
        DeleteFileW(_szPath);
    }

    // Writes the texts through a CReportOutput whose standard output is the file, opened for
    // appending when bAppend is set (as ">>" opens it).
    void WriteThrough(const WCHAR* const* ppszTexts, int cTexts, BOOL bAppend)
    {
        HANDLE hFile = CreateFileW(_szPath, bAppend ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                   bAppend ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
        if (bAppend) {
            LARGE_INTEGER liZero;
            liZero.QuadPart = 0;
            SetFilePointerEx(hFile, liZero, NULL, FILE_END);
        }
        SetStdHandle(STD_OUTPUT_HANDLE, hFile);
        CReportOutput output;
        output.Open();
        for (int i = 0; i < cTexts; ++i)
            EXPECT_TRUE(output.WriteLine(ppszTexts[i]));
        SetStdHandle(STD_OUTPUT_HANDLE, _hSavedOut);
        CloseHandle(hFile);
    }

    std::string Contents()
    {
        std::string bytes;
        HANDLE hFile = CreateFileW(_szPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return bytes;
        char buf[4096];
        DWORD cbRead = 0;
        while (ReadFile(hFile, buf, sizeof(buf), &cbRead, NULL) && cbRead > 0)
            bytes.append(buf, cbRead);
        CloseHandle(hFile);
        return bytes;
    }

    WCHAR _szPath[MAX_PATH];
    HANDLE _hSavedOut;
};

const char c_szBom[] = "\xEF\xBB\xBF";

TEST_F(ReportOutputFile, NewFileGetsTheMarkAndUtf8)
{
    const WCHAR* texts[] = { L"touchpad  | 140 タッチパッドが無効に設定されています。 | -" };
    WriteThrough(texts, 1, FALSE);
    EXPECT_EQ(std::string(c_szBom) +
                  "touchpad  | 140 \xE3\x82\xBF\xE3\x83\x83\xE3\x83\x81\xE3\x83\x91\xE3\x83\x83\xE3\x83\x89"
                  "\xE3\x81\x8C\xE7\x84\xA1\xE5\x8A\xB9\xE3\x81\xAB\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x81\x95"
                  "\xE3\x82\x8C\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82 | -\r\n",
              Contents());
}

TEST_F(ReportOutputFile, AppendedReportGetsNoSecondMark)
{
    const WCHAR* first[] = { L"verdict   | 142" };
    const WCHAR* second[] = { L"verdict   | 134" };
    WriteThrough(first, 1, FALSE);
    WriteThrough(second, 1, TRUE);
    EXPECT_EQ(std::string(c_szBom) + "verdict   | 142\r\nverdict   | 134\r\n", Contents());
}

TEST_F(ReportOutputFile, LongTextKeepsSurrogatePairsWhole)
{
    // 511 ASCII characters put the first half of the pair at the end of the first 512-character
    // piece: cut there, it would come out as two replacement characters.
    std::wstring text(511, L'a');
    text += L"\xD83D\xDE00";  // U+1F600
    text += std::wstring(600, L'b');
    const WCHAR* texts[] = { text.c_str() };
    WriteThrough(texts, 1, FALSE);
    std::string expected = std::string(c_szBom) + std::string(511, 'a') + "\xF0\x9F\x98\x80" + std::string(600, 'b') + "\r\n";
    EXPECT_EQ(expected, Contents());
}

// Standard output that refuses writes (a closed pipe, a full disk, here a handle opened for
// reading only): a write says so, and the output remembers it for the exit code; with no
// standard output at all, the same.
TEST_F(ReportOutputFile, RefusedWritesAreSeen)
{
    HANDLE hFile = CreateFileW(_szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    for (HANDLE hOut : { hFile, (HANDLE)NULL }) {
        SCOPED_TRACE(hOut ? "read-only file" : "no standard output");
        SetStdHandle(STD_OUTPUT_HANDLE, hOut);
        CReportOutput output;
        output.Open();   // the new file's byte order mark is refused already
        EXPECT_FALSE(output.WriteLine(L"driver    | OK | driver 1.0.8.0, session up"));
        EXPECT_TRUE(output.Failed());
    }
    SetStdHandle(STD_OUTPUT_HANDLE, _hSavedOut);
    CloseHandle(hFile);
    EXPECT_EQ("", Contents());
}

// The whole program with its report refused: exit code 1, not its verdict's; and the usage that
// /? cannot print is no success either.
TEST(TapCheckExe, ReportThatCannotBeWrittenFailsTheRun)
{
    std::wstring exe = L"Z:";
    for (const char* p = TAPCHECK_SIM_EXE; *p; ++p)
        exe += (*p == '/') ? L'\\' : (wchar_t)(unsigned char)*p;
    SECURITY_ATTRIBUTES sa = { sizeof(sa), NULL, TRUE };
    const struct {
        const wchar_t* pszArgs;
        bool bRefused;
        DWORD dwExit;
    } cases[] = {
        { L"/?", false, 0 },
        { L"/?", true, 1 },
        { L"", true, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bRefused ? "refused " : "written ") + (c.pszArgs[0] ? "usage" : "report"));
        HANDLE hOut = CreateFileW(L"NUL", c.bRefused ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &sa, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hOut);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = hOut;
        si.hStdError = hOut;
        std::wstring cmd = L"\"" + exe + L"\" " + c.pszArgs;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(NULL, &cmd[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi));
        CloseHandle(hOut);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 120000));
        DWORD dwExit = 0xDEAD;
        GetExitCodeProcess(pi.hProcess, &dwExit);
        EXPECT_EQ(c.dwExit, dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

}  // namespace
