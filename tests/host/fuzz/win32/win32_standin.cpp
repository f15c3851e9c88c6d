// The Windows stand-in's calls (see windows.h here).
#include <windows.h>
#include <strsafe.h>
#include <stdarg.h>
#include <stdlib.h>
#include <time.h>
#include <wctype.h>

#include "standin_control.h"

namespace {

thread_local DWORD t_dwLastError = 0;
// Counts down to the allocation to refuse; 0 means that none is waiting.
DWORD g_nFailAt = 0;
// Blocks beyond what the channel ever needs (a capsule of 1 MiB) are refused: larger requests
// come only from sizes a driver reported, and refusing them is what a busy heap may do.
const SIZE_T g_cbHeapLimit = 2u << 20;
long g_cBlocks = 0;
DWORD g_cSleeps = 0;
std::string g_strStdout;
PFN_STANDIN_CREATE g_pfnCreate = NULL;
long g_nComDepth = 0;
// Only its address matters: it is the one heap handle the calls below accept.
int g_nProcessHeap;

// Never opened as a real handle; WriteFile merely compares against it.
HANDLE const kStdout = (HANDLE)(intptr_t)0x57D0;

// Shared by HeapAlloc and HeapReAlloc, so both count towards the refusal. An oversized request is
// refused first and does not use up the count.
bool AllocationRefused(SIZE_T cb)
{
    if (cb > g_cbHeapLimit)
        return true;
    // With g_nFailAt at 2 the first request lowers it to 1 and passes, the second lowers it to 0
    // and is refused. The counter then rests at 0, so later requests pass again.
    if (g_nFailAt != 0 && --g_nFailAt == 0)
        return true;
    return false;
}

}  // namespace

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD dwError)
{
    t_dwLastError = dwError;
}

void* SecureZeroMemory(void* p, SIZE_T cb)
{
    // Writes through a volatile pointer may not be optimized away, even when the block is freed
    // right afterwards.
    volatile BYTE* q = (volatile BYTE*)p;
    while (cb--)
        *q++ = 0;
    return p;
}

HANDLE GetProcessHeap()
{
    return &g_nProcessHeap;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T cb)
{
    // A wrong heap handle is a mistake in the calling code, so it stops the program where the
    // fuzzer notices it.
    if (hHeap != &g_nProcessHeap)
        abort();
    if (AllocationRefused(cb))
        return NULL;
    // Exact sizes, so that the address sanitizer sees the first byte beyond a block.
    void* p = (dwFlags & HEAP_ZERO_MEMORY) ? calloc(1, cb ? cb : 1) : malloc(cb ? cb : 1);
    if (p)
        g_cBlocks++;
    return p;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID p, SIZE_T cb)
{
    // Passing a null block on would make realloc allocate a new one, uncounted, and realloc cannot
    // zero the added bytes; both uses stop the program.
    if (hHeap != &g_nProcessHeap || !p || (dwFlags & HEAP_ZERO_MEMORY))
        abort();
    // After a refusal the old block is unchanged and still belongs to the caller.
    if (AllocationRefused(cb))
        return NULL;
    // One block replaces another, so g_cBlocks stays the same. Size 0 becomes 1 because realloc
    // may free the block for 0.
    return realloc(p, cb ? cb : 1);
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID p)
{
    (void)dwFlags;
    if (hHeap != &g_nProcessHeap)
        abort();
    // Freeing null succeeds and must not lower the count.
    if (p) {
        g_cBlocks--;
        free(p);
    }
    return TRUE;
}

void StandinHeapFailAt(DWORD nAllocation)
{
    g_nFailAt = nAllocation;
}

long StandinHeapBlocksInUse()
{
    return g_cBlocks;
}

void Sleep(DWORD dwMilliseconds)
{
    (void)dwMilliseconds;
    g_cSleeps++;
}

DWORD StandinSleepCount()
{
    return g_cSleeps;
}

void StandinResetSleeps()
{
    g_cSleeps = 0;
}

DWORD GetTickCount()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2345. The cast keeps the low 32 bits, so the count wraps after
    // about 49.7 days.
    return (DWORD)(now.tv_sec * 1000u + now.tv_nsec / 1000000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Counts nanoseconds; the cast comes before the multiplication so that it is done in 64 bits.
    pCount->QuadPart = (LONGLONG)now.tv_sec * 1000000000 + now.tv_nsec;
    return TRUE;
}

// No environment and no profile files: every lookup gets its default.
DWORD GetEnvironmentVariableW(LPCWSTR pszName, LPWSTR pszBuffer, DWORD cch)
{
    (void)pszName;
    if (pszBuffer && cch)
        pszBuffer[0] = L'\0';
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

DWORD GetPrivateProfileStringW(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszDefault, LPWSTR pszOut, DWORD cch,
                               LPCWSTR pszFile)
{
    (void)pszSection;
    (void)pszKey;
    (void)pszFile;
    if (!cch)
        return 0;
    StringCchCopyW(pszOut, cch, pszDefault ? pszDefault : L"");
    // The length is taken after the copy, so a cut default reports what was stored: "abcdef" with
    // cch 4 gives "abc" and 3.
    return (DWORD)wcslen(pszOut);
}

int _wcsicmp(const WCHAR* psz1, const WCHAR* psz2)
{
    return wcscasecmp(psz1, psz2);
}

HANDLE GetStdHandle(DWORD nStdHandle)
{
    return nStdHandle == STD_OUTPUT_HANDLE ? kStdout : INVALID_HANDLE_VALUE;
}

// Every open is refused, so code using this call cannot reach the host's files.
HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID pData, DWORD cbData, LPDWORD pcbWritten, LPOVERLAPPED pOverlapped)
{
    if (hFile != kStdout || pOverlapped || !pcbWritten) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_strStdout.append((const char*)pData, cbData);
    *pcbWritten = cbData;
    return TRUE;
}

BOOL CloseHandle(HANDLE)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

const std::string& StandinStdout()
{
    return g_strStdout;
}

void StandinResetStdout()
{
    g_strStdout.clear();
}

HRESULT CoInitialize(LPVOID)
{
    // A nested call returns 1, which is S_FALSE: still a success, and it needs its own
    // CoUninitialize.
    return ++g_nComDepth == 1 ? S_OK : (HRESULT)1;
}

void CoUninitialize()
{
    if (g_nComDepth <= 0)
        abort();
    g_nComDepth--;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pOuter, DWORD dwContext, REFIID iid, LPVOID* ppv)
{
    if (!ppv)
        return E_FAIL;
    *ppv = NULL;
    // The output is already null here, so a refused creation leaves no stale pointer. An object
    // can be created only between CoInitialize and its matching CoUninitialize.
    if (pOuter || dwContext != CLSCTX_INPROC_SERVER || g_nComDepth <= 0 || !g_pfnCreate)
        return REGDB_E_CLASSNOTREG;
    return g_pfnCreate(clsid, iid, ppv);
}

void StandinSetCreateInstance(PFN_STANDIN_CREATE pfnCreate)
{
    g_pfnCreate = pfnCreate;
}

long StandinComDepth()
{
    return g_nComDepth;
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc)
{
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    size_t i = 0;
    // Stops one short to keep room for the terminator. With cchDest 4, "abc" fits and gives S_OK;
    // "abcd" stops at 'd', is stored as "abc" and reports the cut.
    for (; i + 1 < cchDest && pszSrc[i] != L'\0'; i++)
        pszDest[i] = pszSrc[i];
    pszDest[i] = L'\0';
    return pszSrc[i] == L'\0' ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...)
{
    if (!pszDest || cchDest == 0 || cchDest > STRSAFE_MAX_CCH)
        return STRSAFE_E_INVALID_PARAMETER;
    va_list args;
    va_start(args, pszFormat);
    int n = vswprintf(pszDest, cchDest, pszFormat, args);
    va_end(args);
    // vswprintf returns a negative value when the text does not fit, not the length needed as
    // vsnprintf does. The last place is then terminated here.
    if (n < 0 || (size_t)n >= cchDest) {
        pszDest[cchDest - 1] = L'\0';
        return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    return S_OK;
}

HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcch)
{
    if (!psz || cchMax > STRSAFE_MAX_CCH) {
        if (pcch)
            *pcch = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t n = 0;
    // The terminator has to lie within cchMax: "abc" gives 3 with cchMax 4 but fails with cchMax
    // 3, where the length is set to 0.
    while (n < cchMax && psz[n] != L'\0')
        n++;
    if (pcch)
        *pcch = n < cchMax ? n : 0;
    return n < cchMax ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}

HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcch)
{
    if (!psz || cchMax > STRSAFE_MAX_CCH) {
        if (pcch)
            *pcch = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t n = 0;
    while (n < cchMax && psz[n] != '\0')
        n++;
    if (pcch)
        *pcch = n < cchMax ? n : 0;
    return n < cchMax ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}
