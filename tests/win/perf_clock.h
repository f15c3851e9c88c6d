// Seconds on the performance counter, for the tests that measure how long the program waited.
// Under load Wine's tick count was seen to lag behind (49 ms read across a 100 ms pause); the
// performance counter keeps time.
#pragma once

#include <windows.h>

inline double SecondsNow()
{
    LARGE_INTEGER liNow, liFrequency;
    QueryPerformanceCounter(&liNow);
    QueryPerformanceFrequency(&liFrequency);
    return (double)liNow.QuadPart / (double)liFrequency.QuadPart;
}
