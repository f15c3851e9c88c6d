// A child program for the runner, staging and pre-check tests. What it does comes from its
// arguments, or from the environment variable TAPVERK_TEST_CHILD when it is started with the
// firmware ID tool's "/I <id>" (the pre-check's fixed command line):
//   exit N       exits with N at once
//   cwd          writes its working folder to "cwd.txt" in that folder, exits 0
//   hold NAME    signals the event NAME.started, owns the mutex NAME.alive, and waits (at most
//                a minute) for the event NAME.go before it exits 0; a test sees whether it
//                still runs by that mutex
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <strsafe.h>

namespace {

int Hold(LPCWSTR pszName)
{
    WCHAR szName[200];
    StringCchPrintfW(szName, 200, L"%s.alive", pszName);
    HANDLE hAlive = CreateMutexW(NULL, TRUE, szName);
    StringCchPrintfW(szName, 200, L"%s.started", pszName);
    HANDLE hStarted = OpenEventW(EVENT_MODIFY_STATE, FALSE, szName);
    if (hStarted != NULL)
        SetEvent(hStarted);
    StringCchPrintfW(szName, 200, L"%s.go", pszName);
    HANDLE hGo = CreateEventW(NULL, TRUE, FALSE, szName);
    if (hGo != NULL)
        WaitForSingleObject(hGo, 60000);
    if (hGo != NULL)
        CloseHandle(hGo);
    if (hStarted != NULL)
        CloseHandle(hStarted);
    if (hAlive != NULL) {
        ReleaseMutex(hAlive);
        CloseHandle(hAlive);
    }
    return 0;
}

int WriteCwd()
{
    WCHAR szCwd[MAX_PATH] = {};
    DWORD cch = GetCurrentDirectoryW(MAX_PATH, szCwd);
    HANDLE hFile = CreateFileW(L"cwd.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 99;
    DWORD cbWritten = 0;
    WriteFile(hFile, szCwd, cch * sizeof(WCHAR), &cbWritten, NULL);
    CloseHandle(hFile);
    return 0;
}

int Act(int argc, wchar_t** argv)
{
    if (argc >= 2 && wcscmp(argv[0], L"exit") == 0)
        return _wtoi(argv[1]);
    if (argc >= 1 && wcscmp(argv[0], L"cwd") == 0)
        return WriteCwd();
    if (argc >= 2 && wcscmp(argv[0], L"hold") == 0)
        return Hold(argv[1]);
    return 98;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && wcscmp(argv[1], L"/I") == 0) {
        WCHAR szSpec[256] = {};
        DWORD cch = GetEnvironmentVariableW(L"TAPVERK_TEST_CHILD", szSpec, 256);
        if (cch == 0 || cch >= 256)
            return 97;
        wchar_t* apszArgs[4] = {};
        int cArgs = 0;
        wchar_t* pszContext = NULL;
        for (wchar_t* psz = wcstok_s(szSpec, L" ", &pszContext); psz != NULL && cArgs < 4;
             psz = wcstok_s(NULL, L" ", &pszContext))
            apszArgs[cArgs++] = psz;
        return Act(cArgs, apszArgs);
    }
    return Act(argc - 1, argv + 1);
}
