#include "squirrow_info.h"

#include <strsafe.h>

#include "console_app.h"
#include "squirrow_id.h"

static const char c_szUsage[] =
    "SquirrowInfo.exe [/Q]\t\n"
    "SquirrowInfo.exe [/I] version1;version2;version3\t\n"
    "\t\n"
    "  /Q\tQuery\t\n"
    "  /I\tCompare\t\n"
    "\t\n"
    "For example:\t\n"
    " SquirrowInfo.exe /I 1164733;1164731;1164734\t\n"
    "\t\n"
    "0: Same firmware version\t\n"
    "1: Different firmware version\t\n";

static const WCHAR c_szListChars[] = L",;0123456789";

static WCHAR AsciiUpper(WCHAR ch)
{
    return (ch >= L'a' && ch <= L'z') ? (WCHAR)(ch - L'a' + L'A') : ch;
}

// Equal without regard to ASCII letter case; other characters must match exactly.
static BOOL AsciiEqualNoCase(LPCWSTR psz1, int cch1, LPCWSTR psz2, int cch2)
{
    if (cch1 != cch2)
        return FALSE;
    for (int i = 0; i < cch1; ++i) {
        if (AsciiUpper(psz1[i]) != AsciiUpper(psz2[i]))
            return FALSE;
    }
    return TRUE;
}

static BOOL IsSwitch(LPCWSTR pszArg, WCHAR chLetter)
{
    return (pszArg[0] == L'/' || pszArg[0] == L'-') && AsciiUpper(pszArg[1]) == chLetter && pszArg[2] == L'\0';
}

static BOOL IsSeparator(WCHAR ch)
{
    return ch == L',' || ch == L';';
}

// True when one ID of the list equals the whole of pszIds as text. Runs of separators and
// separators at either end give no empty IDs.
static BOOL ListHoldsId(LPCWSTR pszList, LPCWSTR pszIds)
{
    size_t cchIds = 0;
    if (FAILED(StringCchLengthW(pszIds, STRSAFE_MAX_CCH, &cchIds)))
        return FALSE;
    LPCWSTR p = pszList;
    while (*p != L'\0') {
        while (IsSeparator(*p))
            ++p;
        LPCWSTR pszStart = p;
        while (*p != L'\0' && !IsSeparator(*p))
            ++p;
        int cch = (int)(p - pszStart);
        if (cch > 0 && AsciiEqualNoCase(pszStart, cch, pszIds, (int)cchIds))
            return TRUE;
    }
    return FALSE;
}

int CompareSquirrowIds(LONG lQueryResult, LPCWSTR pszList)
{
    if (lQueryResult != 0)
        return (int)lQueryResult;
    return ListHoldsId(pszList, g_strSquirrowId.GetString()) ? SI_EXIT_SAME : SI_EXIT_DIFFERENT;
}

int RunSquirrowInfo(HMODULE hModule, LPCWSTR pszCommandLine, int argc, WCHAR** argv)
{
    if (hModule == NULL) {
        ConsoleWrite("Fatal Error: GetModuleHandle failed\n");
        return SI_EXIT_FATAL;
    }
    if (!ConsoleAppInit(hModule, pszCommandLine)) {
        ConsoleWrite("Fatal Error: MFC initialization failed\n");
        return SI_EXIT_FATAL;
    }

    BOOL bQuery = FALSE;
    BOOL bCompare = FALSE;
    WCHAR szList[SI_COMPARE_LIST_CCH];
    szList[0] = L'\0';

    if (argc >= 2 && argv[1] != NULL) {
        if (IsSwitch(argv[1], L'Q')) {
            bQuery = TRUE;
        } else if (IsSwitch(argv[1], L'I') && argc >= 3 && argv[2] != NULL) {
            size_t cchArg = 0;
            size_t cchValid = wcsspn(argv[2], c_szListChars);
            // A list longer than the buffer is refused like any other bad list rather than
            // cut short, which could turn a non-matching list into a matching one.
            if (SUCCEEDED(StringCchLengthW(argv[2], STRSAFE_MAX_CCH, &cchArg)) && cchValid == cchArg &&
                SUCCEEDED(StringCchCopyW(szList, ARRAYSIZE(szList), argv[2]))) {
                bCompare = TRUE;
            }
        }
    }

    if (!bQuery && !bCompare) {
        ConsoleWrite(c_szUsage);
        return SI_EXIT_USAGE;
    }

    LONG lResult = QuerySquirrowId();
    if (lResult == 0 && bQuery) {
        // The line is the answer: half of it, or none, must not pass for one.
        if (!ConsoleWrite("Squirrow ID: ") || !ConsoleWriteW(g_strSquirrowId.GetString()) || !ConsoleWrite("\r\n"))
            return SI_EXIT_NOT_WRITTEN;
        return SI_EXIT_QUERIED;
    }
    return CompareSquirrowIds(lResult, szList);
}
