// Stands in for the staged firmware ID tool in the query's tests. Started with "/Q", it does
// what the environment variable TAPVERK_TEST_QUERY says:
//   print TEXT   writes TEXT to standard output (\r and \n written as such) and exits 3
//   long N       writes N bytes of "7" and exits 3
//   cwd          writes its working folder (UTF-8) and exits 0
//   hang         waits a minute, then exits 0
//   warn TEXT    writes a vendor library's warning to standard error, then does "print TEXT"
//   semaphore N  writes "inherited" when N is the value of a semaphore handle it holds (it
//                releases it once), else "not inherited"; exits 0
#include <windows.h>
#include <stdlib.h>
#include <string.h>

namespace {

void Write(const char* pbData, DWORD cbData, DWORD nStdHandle = STD_OUTPUT_HANDLE)
{
    DWORD cbWritten = 0;
    WriteFile(GetStdHandle(nStdHandle), pbData, cbData, &cbWritten, NULL);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 || wcscmp(argv[1], L"/Q") != 0)
        return 98;
    char szAction[512] = {};
    DWORD cch = GetEnvironmentVariableA("TAPVERK_TEST_QUERY", szAction, sizeof(szAction));
    if (cch == 0 || cch >= sizeof(szAction))
        return 97;
    const char* pszPrint = NULL;
    if (strncmp(szAction, "print ", 6) == 0)
        pszPrint = szAction + 6;
    if (strncmp(szAction, "warn ", 5) == 0) {
        const char szWarning[] = "VeltCom: warning: firmware interface 2.1 expected, 2.0 found\r\n";
        Write(szWarning, sizeof(szWarning) - 1, STD_ERROR_HANDLE);
        pszPrint = szAction + 5;
    }
    if (pszPrint != NULL) {
        char szText[512] = {};
        DWORD cbText = 0;
        for (const char* p = pszPrint; *p != '\0' && cbText < sizeof(szText); ++p) {
            if (p[0] == '\\' && (p[1] == 'r' || p[1] == 'n')) {
                szText[cbText++] = (p[1] == 'r') ? '\r' : '\n';
                ++p;
            } else {
                szText[cbText++] = *p;
            }
        }
        Write(szText, cbText);
        return 3;
    }
    if (strncmp(szAction, "long ", 5) == 0) {
        int cbLeft = atoi(szAction + 5);
        char szSevens[256];
        memset(szSevens, '7', sizeof(szSevens));
        while (cbLeft > 0) {
            DWORD cbNow = cbLeft > (int)sizeof(szSevens) ? (DWORD)sizeof(szSevens) : (DWORD)cbLeft;
            Write(szSevens, cbNow);
            cbLeft -= (int)cbNow;
        }
        return 3;
    }
    if (strcmp(szAction, "cwd") == 0) {
        WCHAR szCwd[MAX_PATH] = {};
        char szUtf8[MAX_PATH * 3] = {};
        GetCurrentDirectoryW(MAX_PATH, szCwd);
        int cb = WideCharToMultiByte(CP_UTF8, 0, szCwd, -1, szUtf8, sizeof(szUtf8), NULL, NULL);
        if (cb > 1)
            Write(szUtf8, (DWORD)(cb - 1));
        return 0;
    }
    if (strncmp(szAction, "semaphore ", 10) == 0) {
        HANDLE h = (HANDLE)(ULONG_PTR)strtoul(szAction + 10, NULL, 10);
        const char* pszSeen = ReleaseSemaphore(h, 1, NULL) ? "inherited" : "not inherited";
        Write(pszSeen, (DWORD)strlen(pszSeen));
        return 0;
    }
    if (strcmp(szAction, "hang") == 0) {
        Sleep(60000);
        return 0;
    }
    return 96;
}
