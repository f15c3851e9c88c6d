// The library search of our programs: what counts as a full path, where the installed vendor
// library is looked for, and the start-up call, after which a library planted beside the
// program is not loaded by its bare name.
#include <windows.h>
#include <strsafe.h>

#include <string>

#include <gtest/gtest.h>

#include "library_search.h"
#include "path_join.h"

namespace {

// This test program's folder, without a trailing backslash.
std::wstring TestFolder()
{
    WCHAR szPath[MAX_PATH];
    GetModuleFileNameW(NULL, szPath, MAX_PATH);
    *wcsrchr(szPath, L'\\') = 0;
    return szPath;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Lower(std::wstring s)
{
    for (wchar_t& ch : s)
        ch = (ch >= L'A' && ch <= L'Z') ? (wchar_t)(ch - L'A' + L'a') : ch;
    return s;
}

TEST(IsFullPath, OnlyPathsThatNameTheirDriveOrShare)
{
    struct {
        LPCWSTR pszPath;
        BOOL bFull;
    } const cases[] = {
        {L"C:\\Windows\\System32\\VeltCom.dll", TRUE},
        {L"z:\\a", TRUE},
        {L"\\\\server\\share\\VeltCom.dll", TRUE},
        {L"VeltCom.dll", FALSE},
        {L"bin\\VeltCom.dll", FALSE},
        {L".\\VeltCom.dll", FALSE},
        {L"\\Windows\\VeltCom.dll", FALSE},   // the current drive's
        {L"C:VeltCom.dll", FALSE},            // the current folder of drive C
        {L"\\\\", FALSE},
        {L"", FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bFull, IsFullPath(c.pszPath)) << ::testing::PrintToString(std::wstring(c.pszPath));
    EXPECT_FALSE(IsFullPath(NULL));
}

// A library of a name that Windows does not have, put in one place at a time: only the PATH
// entries that are full paths find it; the current folder, the program's folder and a relative
// PATH entry never do. A name the system folder has is found there before PATH.
class InstalledLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        WCHAR szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        WCHAR szRoot[MAX_PATH];
        StringCchPrintfW(szRoot, MAX_PATH, L"%slibrary_search_%lu", szTemp, GetCurrentProcessId());
        _root = szRoot;
        _cwd = _root + L"\\cwd";
        _onPath = _root + L"\\onpath";
        _relative = _cwd + L"\\relative";
        for (const std::wstring* p : { &_root, &_cwd, &_onPath, &_relative })
            CreateDirectoryW(p->c_str(), NULL);
        StringCchPrintfW(szRoot, MAX_PATH, L"search_probe_%lu.dll", GetCurrentProcessId());
        _name = szRoot;
        GetCurrentDirectoryW(MAX_PATH, _szOldCwd);
        GetEnvironmentVariableW(L"PATH", _szOldPath, ARRAYSIZE(_szOldPath));
        SetCurrentDirectoryW(_cwd.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(_szOldCwd);
        SetEnvironmentVariableW(L"PATH", _szOldPath);
        for (const std::wstring& dir : { _cwd, _onPath, _relative, TestFolder() })
            DeleteFileW((dir + L"\\" + _name).c_str());
        for (const std::wstring* p : { &_relative, &_onPath, &_cwd, &_root })
            RemoveDirectoryW(p->c_str());
    }
    void Put(const std::wstring& folder)
    {
        ASSERT_TRUE(CopyFileW((TestFolder() + L"\\" + PLANT_LIBRARY_FROM_TEST).c_str(), (folder + L"\\" + _name).c_str(),
                              FALSE));
    }
    void PathFirst(const std::wstring& entry)
    {
        SetEnvironmentVariableW(L"PATH", (entry + L";" + _szOldPath).c_str());
    }
    std::wstring Found(LPCWSTR pszName = NULL)
    {
        WCHAR szPath[MAX_PATH] = L"(untouched)";
        if (!FindInstalledLibrary(pszName ? pszName : _name.c_str(), szPath)) {
            EXPECT_EQ(L'\0', szPath[0]) << "a failed search leaves no path behind";
            return L"";
        }
        return szPath;
    }
    std::wstring _root, _cwd, _onPath, _relative, _name;
    WCHAR _szOldCwd[MAX_PATH];
    WCHAR _szOldPath[8192];
};

// One backslash between folder and name, whether the folder ends in one or not; a result that
// would not fit MAX_PATH, or an empty part, gives FALSE and an empty path, never a cut one.
TEST(JoinPath, OneSeparatorAndNothingThatDoesNotFit)
{
    // A folder of 257 characters and a one-letter name make 259, the most that fits with its zero.
    const std::wstring fits = L"C:" + std::wstring(MAX_PATH - 5, L'd');
    const struct {
        std::wstring folder, name;
        BOOL bJoined;
        std::wstring joined;
    } rows[] = {
        { L"C:\\dir", L"file.exe", TRUE, L"C:\\dir\\file.exe" },
        { L"C:\\dir\\", L"file.exe", TRUE, L"C:\\dir\\file.exe" },
        { L"C:\\", L"file.exe", TRUE, L"C:\\file.exe" },
        { fits, L"f", TRUE, fits + L"\\f" },
        { fits + L"d", L"f", FALSE, L"" },
        { L"", L"file.exe", FALSE, L"" },
        { L"C:\\dir", L"", FALSE, L"" },
    };
    for (const auto& row : rows) {
        WCHAR szPath[MAX_PATH];
        StringCchCopyW(szPath, MAX_PATH, L"stale");
        EXPECT_EQ(row.bJoined, JoinPath(szPath, row.folder.c_str(), row.name.c_str())) << row.folder.size();
        EXPECT_EQ(row.joined, std::wstring(szPath)) << row.folder.size();
    }
}

TEST_F(InstalledLibrary, NeverFromTheCurrentOrTheProgramsFolder)
{
    Put(_cwd);
    Put(TestFolder());
    PathFirst(L".");
    EXPECT_EQ(L"", Found());
    PathFirst(L"");   // an empty entry, which some searches take as the current folder
    EXPECT_EQ(L"", Found());
    EXPECT_EQ(NULL, LoadInstalledLibrary(_name.c_str()));
    EXPECT_EQ((DWORD)ERROR_MOD_NOT_FOUND, GetLastError());
}

TEST_F(InstalledLibrary, NeverFromARelativePathEntry)
{
    Put(_relative);
    PathFirst(L"relative");
    EXPECT_EQ(L"", Found());
}

TEST_F(InstalledLibrary, FromEachPathEntryThatIsAFullPathQuotedOrNot)
{
    Put(_onPath);
    PathFirst(_onPath);
    EXPECT_EQ(_onPath + L"\\" + _name, Found());
    PathFirst(L"\"" + _onPath + L"\"");
    EXPECT_EQ(_onPath + L"\\" + _name, Found());
    HMODULE hModule = LoadInstalledLibrary(_name.c_str());
    EXPECT_TRUE(hModule != NULL) << GetLastError();
    if (hModule)
        FreeLibrary(hModule);
    DeleteFileW((_onPath + L"\\" + _name + L".loaded").c_str());
}

TEST_F(InstalledLibrary, TheSystemFolderComesFirst)
{
    WCHAR szSystem[MAX_PATH];
    GetSystemDirectoryW(szSystem, MAX_PATH);
    Put(_onPath);
    ASSERT_TRUE(MoveFileExW((_onPath + L"\\" + _name).c_str(), (_onPath + L"\\kernel32.dll").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    PathFirst(_onPath);
    EXPECT_EQ(Lower(std::wstring(szSystem) + L"\\kernel32.dll"), Lower(Found(L"kernel32.dll")));
    DeleteFileW((_onPath + L"\\kernel32.dll").c_str());
}

TEST(LoadLibraryByFullPath, RefusesAnythingButAFullPath)
{
    EXPECT_EQ(NULL, LoadLibraryByFullPath(L"kernel32.dll"));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    WCHAR szPath[MAX_PATH];
    ASSERT_TRUE(SystemFolderFile(L"kernel32.dll", szPath));
    HMODULE hModule = LoadLibraryByFullPath(szPath);
    EXPECT_EQ(GetModuleHandleW(L"kernel32.dll"), hModule);
    if (hModule)
        FreeLibrary(hModule);
}

// The start-up call: afterwards a library planted beside the program under a bare name that
// Windows does not have is not found, although it loads by its full path.
TEST(StartUp, APlantBesideTheProgramIsNotLoadedByItsBareName)
{
    WCHAR szName[64];
    StringCchPrintfW(szName, ARRAYSIZE(szName), L"planted_beside_%lu.dll", GetCurrentProcessId());
    std::wstring plant = TestFolder() + L"\\" + szName, mark = plant + L".loaded";
    ASSERT_TRUE(CopyFileW((TestFolder() + L"\\" + PLANT_LIBRARY_FROM_TEST).c_str(), plant.c_str(), FALSE));
    DeleteFileW(mark.c_str());

    EXPECT_EQ((DWORD)LIBRARY_SEARCH_SYSTEM_ONLY, LimitLibrarySearch()) << "this loader has SetDefaultDllDirectories";
    HMODULE hBare = LoadLibraryW(szName);
    EXPECT_EQ(NULL, hBare) << "the plant beside the program was loaded by its bare name";
    EXPECT_FALSE(Exists(mark));
    if (hBare)
        FreeLibrary(hBare);

    // The plant itself loads and marks: the bare name above was refused by the search alone.
    HMODULE hFull = LoadLibraryByFullPath(plant.c_str());
    EXPECT_TRUE(hFull != NULL) << GetLastError();
    EXPECT_TRUE(Exists(mark));
    if (hFull)
        FreeLibrary(hFull);
    DeleteFileW(mark.c_str());
    DeleteFileW(plant.c_str());
}

// The fallback of a loader without SetDefaultDllDirectories: each library of the list that the
// system has is loaded from the system folder, so that a later load by its bare name finds it.
TEST(StartUp, TheFallbackLoadsTheListedLibrariesFromTheSystemFolder)
{
    PreloadSystemLibraries();
    WCHAR szSystem[MAX_PATH];
    GetSystemDirectoryW(szSystem, MAX_PATH);
    WCHAR szWow64[MAX_PATH] = {};
    GetSystemWow64DirectoryW(szWow64, MAX_PATH);   // the 32-bit system folder names its modules so
    UINT cPresent = 0;
    for (UINT i = 0; i < g_cPreloadedLibraries; ++i) {
        std::wstring name = std::wstring(g_rgpszPreloadedLibraries[i]) + L".dll";
        if (!Exists(std::wstring(szSystem) + L"\\" + name))
            continue;
        ++cPresent;
        HMODULE hModule = GetModuleHandleW(name.c_str());
        ASSERT_TRUE(hModule != NULL) << ::testing::PrintToString(name) << " was not loaded";
        WCHAR szLoaded[MAX_PATH];
        ASSERT_NE(0u, GetModuleFileNameW(hModule, szLoaded, MAX_PATH));
        std::wstring loaded = Lower(szLoaded);
        EXPECT_TRUE(loaded == Lower(std::wstring(szSystem) + L"\\" + name) ||
                    (szWow64[0] && loaded == Lower(std::wstring(szWow64) + L"\\" + name)))
            << ::testing::PrintToString(loaded);
    }
    EXPECT_GT(cPresent, 0u);
}

}  // namespace
