#include "console_app.h"

#include <strsafe.h>

static HINSTANCE g_hAppInstance = NULL;
static LPCWSTR g_pszAppCommandLine = NULL;

BOOL ConsoleAppInit(HINSTANCE hInstance, LPCWSTR pszCommandLine)
{
    if (hInstance == NULL || pszCommandLine == NULL)
        return FALSE;
    g_hAppInstance = hInstance;
    g_pszAppCommandLine = pszCommandLine;
    return TRUE;
}

HINSTANCE ConsoleAppInstance()
{
    return g_hAppInstance;
}

LPCWSTR ConsoleAppCommandLine()
{
    return g_pszAppCommandLine;
}

// WriteFile rather than the C runtime's streams: a text-mode stream would turn every "\n" into
// "\r\n", and our texts must arrive exactly as they are.
static BOOL WriteBytes(const char* pbData, DWORD cbData)
{
    HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    if (hOut == NULL || hOut == INVALID_HANDLE_VALUE)
        return FALSE;
    return WriteAllBytes(hOut, pbData, cbData);
}

BOOL WriteAllBytes(HANDLE hOut, const char* pbData, DWORD cbData)
{
    while (cbData > 0) {
        DWORD cbWritten = 0;
        if (!WriteFile(hOut, pbData, cbData, &cbWritten, NULL) || cbWritten == 0)
            return FALSE;
        pbData += cbWritten;
        cbData -= cbWritten;
    }
    return TRUE;
}

BOOL ConsoleWrite(LPCSTR pszText)
{
    size_t cch = 0;
    if (FAILED(StringCchLengthA(pszText, STRSAFE_MAX_CCH, &cch)))
        return FALSE;
    return WriteBytes(pszText, (DWORD)cch);
}

BOOL ConsoleWriteW(LPCWSTR pszText)
{
    // Converted in pieces so that a text of any length needs no allocation.
    char szChunk[256];
    int cchChunk = 0;
    for (LPCWSTR p = pszText; *p != L'\0'; ++p) {
        szChunk[cchChunk++] = (*p < 0x80) ? (char)*p : '?';
        if (cchChunk == (int)sizeof(szChunk)) {
            if (!WriteBytes(szChunk, (DWORD)cchChunk))
                return FALSE;
            cchChunk = 0;
        }
    }
    return cchChunk == 0 || WriteBytes(szChunk, (DWORD)cchChunk);
}
