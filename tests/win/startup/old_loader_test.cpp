// The three programs on a loader without SetDefaultDllDirectories (Windows 7 without its 2011
// loader update): this program links a lookup that finds none of the loader's newer calls. Each
// program refuses at once: the updater with message 137 and nothing else, TapCheck with one
// line and exit code 137, SquirrowInfo with one line and its failure code; none loads the
// vendor's library or sets up another search.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "library_search.h"
#include "resource.h"
#include "squirrow_info.h"
#include "tapcheck.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR pszCmdLine, int nCmdShow);

namespace {

// Standard output pointed at a file of the test's own for the while; Text() reads it back.
class CCapturedOutput {
public:
    explicit CCapturedOutput(const wchar_t* pszName)
    {
        wchar_t szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        _path = std::wstring(szTemp) + pszName + std::to_wstring(GetCurrentProcessId()) + L".txt";
        SECURITY_ATTRIBUTES sa = {sizeof(sa), NULL, TRUE};
        _hFile = CreateFileW(_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, NULL);
        _hOld = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, _hFile);
    }
    ~CCapturedOutput()
    {
        SetStdHandle(STD_OUTPUT_HANDLE, _hOld);
        CloseHandle(_hFile);
        DeleteFileW(_path.c_str());
    }
    std::string Text()
    {
        std::string text(GetFileSize(_hFile, NULL), '\0');
        DWORD cb = 0;
        SetFilePointer(_hFile, 0, NULL, FILE_BEGIN);
        if (!text.empty())
            ReadFile(_hFile, &text[0], (DWORD)text.size(), &cb, NULL);
        return text;
    }

private:
    std::wstring _path;
    HANDLE _hFile, _hOld;
};

size_t CountLines(const std::string& text)
{
    size_t c = 0;
    for (char ch : text)
        c += ch == '\n';
    return c;
}

TEST(OldLoader, NoProgramRunsOnIt)
{
    // Nothing else is set up in its place: the folder of SetDllDirectoryW stays as it was.
    wchar_t szSystem[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryW(szSystem, MAX_PATH));
    ASSERT_TRUE(SetDllDirectoryW(szSystem));
    EXPECT_FALSE(LimitLibrarySearch());
    wchar_t szDir[MAX_PATH] = L"";
    GetDllDirectoryW(MAX_PATH, szDir);
    EXPECT_EQ(std::wstring(szSystem), szDir) << "SetDllDirectoryW was called";
    SetDllDirectoryW(NULL);

    {
        CCapturedOutput out(L"old_loader_squirrowinfo_");
        wchar_t szArg0[] = L"SquirrowInfo.exe", szArg1[] = L"/Q";
        wchar_t* argv[] = {szArg0, szArg1, NULL};
        EXPECT_EQ(SI_EXIT_FATAL, SquirrowInfoMain(2, argv));
        std::string text = out.Text();
        EXPECT_EQ(1u, CountLines(text)) << text;
        EXPECT_EQ(0u, text.find("Fatal Error: ")) << text;
    }
    {
        CCapturedOutput out(L"old_loader_tapcheck_");
        wchar_t szArg0[] = L"TapCheck.exe";
        wchar_t* argv[] = {szArg0, NULL};
        EXPECT_EQ(IDS_ERR_UNSUPPORTED_OS, TapCheckMain(GetModuleHandleW(NULL), 1, argv));
        std::string text = out.Text();
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        EXPECT_EQ(1u, CountLines(text)) << text;
        EXPECT_NE(std::string::npos, text.find("137 ")) << text;
    }
    EXPECT_EQ(NULL, GetModuleHandleW(L"VeltCom.dll"));
}

// The updater's run, its box read and closed by a hook as it becomes active.
struct Boxes {
    int cShown;
    std::wstring text;
} g_boxes;

LRESULT CALLBACK ReadAndClose(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_ACTIVATE) {
        HWND hBox = (HWND)wParam;
        wchar_t szClass[32] = {};
        GetClassNameW(hBox, szClass, 32);
        if (wcscmp(szClass, L"#32770") == 0) {
            ++g_boxes.cShown;
            wchar_t szText[512] = {};
            GetDlgItemTextW(hBox, 0xFFFF, szText, 512);
            g_boxes.text = szText;
            PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}

TEST(OldLoader, TheUpdaterEndsAtOnceWithMessage137)
{
    wchar_t szExpected[512] = {};
    ASSERT_GT(LoadStringW(GetModuleHandleW(NULL), IDS_ERR_UNSUPPORTED_OS, szExpected, 512), 0);
    g_boxes = Boxes();
    HHOOK hHook = SetWindowsHookExW(WH_CBT, ReadAndClose, NULL, GetCurrentThreadId());
    ASSERT_TRUE(hHook != NULL);
    wchar_t szCmdLine[] = L"";
    EXPECT_EQ(0, wWinMain(GetModuleHandleW(NULL), NULL, szCmdLine, SW_SHOWNORMAL));
    UnhookWindowsHookEx(hHook);
    EXPECT_EQ(1, g_boxes.cShown);
    EXPECT_EQ(std::wstring(szExpected), g_boxes.text);
    EXPECT_EQ(NULL, GetModuleHandleW(L"VeltCom.dll"));
}

}  // namespace
