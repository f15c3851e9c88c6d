// What the Windows benchmarks share: the clocks they read and the median they report.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// CPU time of the calling thread, user and kernel, in 100 ns units. Its clock ticks are coarse
// (10 ms under Wine, 15.6 ms on Windows), so read it over many repetitions, never over one.
inline ULONGLONG BenchThreadCpu100ns()
{
    FILETIME ftCreate, ftExit, ftKernel, ftUser;
    if (!GetThreadTimes(GetCurrentThread(), &ftCreate, &ftExit, &ftKernel, &ftUser))
        return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = ftKernel.dwLowDateTime;
    k.HighPart = ftKernel.dwHighDateTime;
    u.LowPart = ftUser.dwLowDateTime;
    u.HighPart = ftUser.dwHighDateTime;
    return k.QuadPart + u.QuadPart;
}

// Wall milliseconds between two performance-counter readings.
inline double BenchMs(const LARGE_INTEGER& t0, const LARGE_INTEGER& t1)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart;
}

inline double BenchMedian(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return (n % 2) ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The label a figure is printed with: the processor of a process and, for an i686 one, the kind
// of Windows it meets (WOW64 on a 64-bit Windows, or a 32-bit Windows).
inline const char* BenchProcessKind(HANDLE hProcess)
{
    BOOL bWow64 = FALSE;
    if (IsWow64Process(hProcess, &bWow64) && bWow64)
        return "i686 WOW64";
#if defined(_M_X64) || defined(__x86_64__)
    return "x86_64";
#else
    BOOL bSelfWow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &bSelfWow64) && bSelfWow64)
        return "x86_64";
    return "i686 Win32";
#endif
}
