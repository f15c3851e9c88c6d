// A stand-in for the reflash tool and the firmware ID tool in the worker and window tests.
// The role comes from the command line ("/S 2 ..." is the reflash tool); what it does comes
// from the environment, which the test sets before each run:
//   UITEST_LOG                 file that gets "<role> start pid=<pid> args=<...> cwd=<...> image=<0|1>"
//                              and "<role> end" lines
//   UITEST_<ROLE>_EXIT         exit code (default 0)
//   UITEST_<ROLE>_SLEEP_MS     time to run before exiting
//   UITEST_<ROLE>_HOLD=1       run until the manual-reset event named by UITEST_RELEASE_EVENT
//                              is set (at most 60 s)
// ROLE is REFLASH or INFO.
#include <windows.h>
#include <strsafe.h>

#include "build_settings.h"

#include <string>

namespace {

std::wstring Env(LPCWSTR pszName)
{
    WCHAR sz[1024] = {};
    DWORD cch = GetEnvironmentVariableW(pszName, sz, 1024);
    return (cch > 0 && cch < 1024) ? std::wstring(sz) : std::wstring();
}

DWORD EnvNumber(LPCWSTR pszName, DWORD dwDefault)
{
    std::wstring s = Env(pszName);
    return s.empty() ? dwDefault : (DWORD)wcstoul(s.c_str(), NULL, 0);
}

void Log(const std::wstring& line)
{
    std::wstring path = Env(L"UITEST_LOG");
    if (path.empty())
        return;
    int cb = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), NULL, 0, NULL, NULL);
    std::string utf8(cb, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &utf8[0], cb, NULL, NULL);
    utf8 += "\n";
    for (int i = 0; i < 50; ++i) {
        HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                               0, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD cbWritten = 0;
            WriteFile(h, utf8.data(), (DWORD)utf8.size(), &cbWritten, NULL);
            CloseHandle(h);
            return;
        }
        Sleep(10);
    }
}

// The arguments as the program received them, without its own name.
std::wstring Arguments()
{
    LPCWSTR p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

}  // namespace

int wmain()
{
    const std::wstring args = Arguments();
    const bool bReflash = args.compare(0, 4, L"/S 2") == 0;
    const std::wstring role = bReflash ? L"REFLASH" : L"INFO";

    WCHAR szCwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, szCwd);
    const DWORD dwAttr = GetFileAttributesW(BUILD_WIDE(BUILD_IMAGE_NAME));
    WCHAR szLine[2048] = {};
    StringCchPrintfW(szLine, 2048, L"%s start pid=%lu args=%s cwd=%s image=%d", bReflash ? L"reflash" : L"info",
                     GetCurrentProcessId(), args.c_str(), szCwd, dwAttr != INVALID_FILE_ATTRIBUTES ? 1 : 0);
    Log(szLine);

    Sleep(EnvNumber((L"UITEST_" + role + L"_SLEEP_MS").c_str(), 0));
    if (EnvNumber((L"UITEST_" + role + L"_HOLD").c_str(), 0) == 1) {
        HANDLE hRelease = OpenEventW(SYNCHRONIZE, FALSE, Env(L"UITEST_RELEASE_EVENT").c_str());
        if (hRelease) {
            WaitForSingleObject(hRelease, 60000);
            CloseHandle(hRelease);
        }
    }

    Log(std::wstring(bReflash ? L"reflash" : L"info") + L" end");
    return (int)EnvNumber((L"UITEST_" + role + L"_EXIT").c_str(), 0);
}
