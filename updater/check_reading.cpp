// The line a check writes about what it read, for a report of the checks.
#include "checks.h"

#include <stdarg.h>
#include <strsafe.h>

void SetCheckReading(CheckReading* pReading, LPCWSTR pszFormat, ...)
{
    if (pReading == NULL)
        return;
    va_list args;
    va_start(args, pszFormat);
    // A reading cut short is still worth showing; StringCchVPrintfW keeps it terminated.
    StringCchVPrintfW(pReading->szText, CHECK_READING_CCH, pszFormat, args);
    va_end(args);
}
