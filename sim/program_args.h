// For the stand-in programs that must see their command line exactly as it was given (the
// reflash tool compares it, the recording shutdown writes it down).
#pragma once

#include <windows.h>

// The arguments as the program received them: the command line after the program's name
// (quoted or not, parsed as the C runtime does) and the blanks that follow it.
inline LPCWSTR SkipProgramName(LPCWSTR psz)
{
    if (*psz == L'"') {
        ++psz;
        while (*psz != L'\0' && *psz != L'"')
            ++psz;
        if (*psz == L'"')
            ++psz;
    } else {
        while (*psz != L'\0' && *psz != L' ' && *psz != L'\t')
            ++psz;
    }
    while (*psz == L' ' || *psz == L'\t')
        ++psz;
    return psz;
}
