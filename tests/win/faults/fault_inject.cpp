// Fault injection of the programs' fault twins (test binaries, never shipped). Before the
// program's own code runs, the twin's import address table is pointed at wrappers of the
// fallible Windows calls (the table below: each call's documented failure, return value and
// last error). A wrapper names its call site by the return address relative to the module and
// counts the site's occurrences; the site and occurrence named by TAPVERK_FAULT ("<rva>:<n>",
// hexadecimal and decimal) fails once, as Windows documents the failure. Every site reached is
// written to the file named by TAPVERK_FAULT_LOG:
//   site <rva> <call> <occurrence>     (each of a site's first kMaxLogged occurrences)
//   fired <rva> <call> <occurrence>    (the one failure)
// The product's nothrow new is replaced here by one that fails the same way, named by its
// caller. Calls that Windows documents no failure for are wrapped too, so that their sites are
// listed with that reason (the script's table), never failed. TAPVERK_FAULT_TIMER
// ("<from>:<to>") shortens the timer of that period (the update time-out). Only twins read the
// variables.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <type_traits>
#include <wchar.h>

#ifdef _MSC_VER
#include <intrin.h>
#define FAULT_RETURN_ADDRESS() _ReturnAddress()
#else
#define FAULT_RETURN_ADDRESS() __builtin_return_address(0)
#endif

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID pBuffer, ULONG cb);

namespace {

const int kMaxSites = 4096;
const int kMaxLogged = 32;

struct FaultCall {
    const char* pszName;
    void* pfnWrap;
    void** ppfnReal;
    const FaultCall** ppSelf;
    INT_PTR failure;     // the documented failure's return value
    DWORD dwError;       // its last error; 0: the call reports it in its result, or sets none
    bool bNever;         // Windows documents no failure: listed, never failed
};

struct Site {
    UINT_PTR rva;
    LONG cHits;
};

HMODULE g_hModule;
CRITICAL_SECTION g_cs;
bool g_bReady;
FILE* g_pLog;
UINT_PTR g_rvaFail;
LONG g_nFail;
bool g_bFired;
UINT g_uTimerFrom, g_uTimerTo;   // TAPVERK_FAULT_TIMER "<from>:<to>", in milliseconds
Site g_rgSites[kMaxSites];
int g_cSites;

// Counts the occurrence of the site; true when it is the one to fail. Leaves the last error as
// it was.
bool FaultHit(const FaultCall* pCall, void* pReturn)
{
    if (!g_bReady || pCall == NULL)
        return false;
    const DWORD dwSaved = GetLastError();
    const UINT_PTR rva = (UINT_PTR)pReturn - (UINT_PTR)g_hModule;
    bool bFail = false;
    EnterCriticalSection(&g_cs);
    int i = 0;
    while (i < g_cSites && g_rgSites[i].rva != rva)
        ++i;
    if (i == g_cSites && g_cSites < kMaxSites) {
        g_rgSites[i].rva = rva;
        ++g_cSites;
    }
    LONG nHit = 0;
    if (i < g_cSites)
        nHit = ++g_rgSites[i].cHits;
    if (g_pLog && nHit > 0 && nHit <= kMaxLogged)
        fprintf(g_pLog, "site %llx %s %ld\n", (unsigned long long)rva, pCall->pszName, nHit);
    if (!g_bFired && !pCall->bNever && rva == g_rvaFail && nHit == g_nFail) {
        g_bFired = true;
        bFail = true;
        if (g_pLog)
            fprintf(g_pLog, "fired %llx %s %ld\n", (unsigned long long)rva, pCall->pszName, nHit);
    }
    if (g_pLog)
        fflush(g_pLog);
    LeaveCriticalSection(&g_cs);
    SetLastError(dwSaved);
    return bFail;
}

template <typename R>
R FailureValue(INT_PTR value)
{
    if constexpr (std::is_pointer<R>::value)
        return reinterpret_cast<R>(value);
    else
        return static_cast<R>(value);
}

// One wrapper per entry of the table, told apart by the entry's line.
template <int Line, typename F>
struct CWrap;

template <int Line, typename R, typename... A>
struct CWrap<Line, R (WINAPI*)(A...)> {
    static void* s_pfnReal;
    static const FaultCall* s_pCall;
    static R WINAPI Call(A... a)
    {
        if (FaultHit(s_pCall, FAULT_RETURN_ADDRESS())) {
            if (s_pCall->dwError != 0)
                SetLastError(s_pCall->dwError);
            if constexpr (!std::is_void<R>::value)
                return FailureValue<R>(s_pCall->failure);
            else
                return;
        }
        return reinterpret_cast<R (WINAPI*)(A...)>(s_pfnReal)(a...);
    }
};

template <int Line, typename R, typename... A>
void* CWrap<Line, R (WINAPI*)(A...)>::s_pfnReal;
template <int Line, typename R, typename... A>
const FaultCall* CWrap<Line, R (WINAPI*)(A...)>::s_pCall;

// SetTimer's own wrapper: besides failing, it shortens the one period that TAPVERK_FAULT_TIMER
// names (the update time-out), so that a run the time-out must end ends in seconds.
void* g_pfnRealSetTimer;
const FaultCall* g_pSetTimerCall;
UINT_PTR WINAPI FaultSetTimer(HWND hWnd, UINT_PTR uId, UINT uElapse, TIMERPROC pfnTimer)
{
    if (FaultHit(g_pSetTimerCall, FAULT_RETURN_ADDRESS())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (g_uTimerFrom != 0 && uElapse == g_uTimerFrom)
        uElapse = g_uTimerTo;
    return reinterpret_cast<decltype(&::SetTimer)>(g_pfnRealSetTimer)(hWnd, uId, uElapse, pfnTimer);
}

#define FAULT_ENTRY(fn, failure, error, never) \
    { #fn, (void*)&CWrap<__LINE__, decltype(&::fn)>::Call, &CWrap<__LINE__, decltype(&::fn)>::s_pfnReal, \
      &CWrap<__LINE__, decltype(&::fn)>::s_pCall, (INT_PTR)(failure), (error), (never) }
// A call that fails as documented (one entry a line), and one for which Windows documents no
// failure.
#define FAULT_CALL(fn, failure, error) FAULT_ENTRY(fn, failure, error, false)
#define FAULT_NEVER(fn) FAULT_ENTRY(fn, 0, 0, true)

// GetLastError, SetLastError and the critical sections are not wrapped: the wrappers use them,
// and none of them fails.
const FaultCall g_rgCalls[] = {
    // kernel32
    FAULT_NEVER(CloseHandle),
    FAULT_CALL(CreateDirectoryW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(CreateEventW, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(CreateFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED),
    FAULT_CALL(CreateMutexW, NULL, ERROR_ACCESS_DENIED),
    FAULT_CALL(CreatePipe, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(CreateProcessW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(CreateThread, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(DeleteFileW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(DuplicateHandle, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(ExpandEnvironmentStringsW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(FindClose, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(FindFirstFileExW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED),
    FAULT_CALL(FindFirstFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED),
    FAULT_CALL(FindNextFileW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(FindResourceW, NULL, ERROR_RESOURCE_DATA_NOT_FOUND),
    FAULT_CALL(FreeLibrary, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(GetConsoleMode, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(GetEnvironmentVariableW, 0, ERROR_ENVVAR_NOT_FOUND),
    FAULT_CALL(GetExitCodeProcess, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(GetFileAttributesW, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED),
    FAULT_CALL(GetFileInformationByHandle, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(GetFileSizeEx, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(GetFileType, FILE_TYPE_UNKNOWN, ERROR_INVALID_HANDLE),
    FAULT_CALL(GetHandleInformation, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(GetModuleFileNameW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(GetModuleHandleW, NULL, ERROR_MOD_NOT_FOUND),
    FAULT_CALL(GetProcAddress, NULL, ERROR_PROC_NOT_FOUND),
    FAULT_CALL(GetProcessHeap, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(GetStdHandle, INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE),
    FAULT_CALL(GetSystemDirectoryW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(GetSystemWindowsDirectoryW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(GetTempFileNameW, 0, ERROR_ACCESS_DENIED),
    FAULT_CALL(GetTempPathW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(HeapAlloc, NULL, 0),
    FAULT_CALL(HeapFree, FALSE, ERROR_INVALID_PARAMETER),
    FAULT_CALL(HeapReAlloc, NULL, 0),
    FAULT_CALL(LoadLibraryExW, NULL, ERROR_MOD_NOT_FOUND),
    FAULT_CALL(LoadLibraryW, NULL, ERROR_MOD_NOT_FOUND),
    FAULT_CALL(LoadResource, NULL, ERROR_RESOURCE_DATA_NOT_FOUND),
    FAULT_CALL(LockResource, NULL, 0),
    FAULT_CALL(MoveFileExW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(MultiByteToWideChar, 0, ERROR_NO_UNICODE_TRANSLATION),
    FAULT_CALL(OpenProcess, NULL, ERROR_ACCESS_DENIED),
    FAULT_CALL(PeekNamedPipe, FALSE, ERROR_BROKEN_PIPE),
    FAULT_CALL(ReadFile, FALSE, ERROR_READ_FAULT),
    FAULT_CALL(RemoveDirectoryW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(ResetEvent, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(SetDllDirectoryW, FALSE, ERROR_INVALID_PARAMETER),
    FAULT_CALL(SetEvent, FALSE, ERROR_INVALID_HANDLE),
    FAULT_CALL(SetFileAttributesW, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(SetFilePointerEx, FALSE, ERROR_INVALID_PARAMETER),
    FAULT_CALL(SetHandleInformation, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(SetProcessShutdownParameters, FALSE, ERROR_INVALID_PARAMETER),
    FAULT_CALL(SetThreadExecutionState, 0, 0),
    FAULT_CALL(SetThreadPriority, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(SizeofResource, 0, ERROR_RESOURCE_DATA_NOT_FOUND),
    FAULT_CALL(TerminateProcess, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(VerifyVersionInfoW, FALSE, ERROR_OLD_WIN_VERSION),
    FAULT_CALL(WaitForMultipleObjects, WAIT_FAILED, ERROR_INVALID_HANDLE),
    FAULT_CALL(WaitForSingleObject, WAIT_FAILED, ERROR_INVALID_HANDLE),
    FAULT_CALL(WideCharToMultiByte, 0, ERROR_INSUFFICIENT_BUFFER),
    FAULT_CALL(WriteConsoleW, FALSE, ERROR_NO_DATA),
    FAULT_CALL(WriteFile, FALSE, ERROR_DISK_FULL),
    FAULT_NEVER(CompareStringOrdinal),
    FAULT_NEVER(GetCurrentProcess),
    FAULT_NEVER(GetCurrentProcessId),
    FAULT_NEVER(GetCurrentThreadId),
    FAULT_NEVER(GetNativeSystemInfo),
    FAULT_NEVER(GetSystemTimeAsFileTime),
    FAULT_NEVER(GetTickCount),
    FAULT_NEVER(GetTickCount64),
    FAULT_NEVER(MulDiv),
    FAULT_NEVER(QueryPerformanceCounter),
    FAULT_NEVER(Sleep),
    FAULT_NEVER(VerSetConditionMask),
    // user32
    FAULT_CALL(AttachThreadInput, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(BeginPaint, NULL, 0),
    FAULT_CALL(BringWindowToTop, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(CreateWindowExW, NULL, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(DestroyWindow, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(DrawTextExW, 0, 0),
    FAULT_CALL(FillRect, 0, 0),
    FAULT_CALL(GetClassInfoExW, FALSE, ERROR_CLASS_DOES_NOT_EXIST),
    FAULT_CALL(GetClientRect, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(GetDC, NULL, 0),
    FAULT_CALL(GetFocus, NULL, 0),
    FAULT_CALL(GetForegroundWindow, NULL, 0),
    FAULT_CALL(GetMessageW, -1, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(GetWindowThreadProcessId, 0, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(KillTimer, FALSE, ERROR_INVALID_PARAMETER),
    FAULT_CALL(LoadCursorW, NULL, ERROR_RESOURCE_NAME_NOT_FOUND),
    FAULT_CALL(LoadIconW, NULL, ERROR_RESOURCE_NAME_NOT_FOUND),
    FAULT_CALL(LoadStringW, 0, ERROR_RESOURCE_NAME_NOT_FOUND),
    FAULT_CALL(LockSetForegroundWindow, FALSE, ERROR_ACCESS_DENIED),
    FAULT_CALL(MessageBoxW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(MoveWindow, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(PostMessageW, FALSE, ERROR_NOT_ENOUGH_QUOTA),
    FAULT_CALL(RedrawWindow, FALSE, 0),
    FAULT_CALL(RegisterClassExW, 0, ERROR_NOT_ENOUGH_MEMORY),
    FAULT_CALL(ReleaseDC, 0, 0),
    FAULT_CALL(SetFocus, NULL, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(SetForegroundWindow, FALSE, 0),
    { "SetTimer", (void*)&FaultSetTimer, &g_pfnRealSetTimer, &g_pSetTimerCall, 0, ERROR_NOT_ENOUGH_MEMORY, false },
    FAULT_CALL(SetWindowPos, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(UpdateWindow, FALSE, 0),
    FAULT_NEVER(DefWindowProcW),
    FAULT_NEVER(DispatchMessageW),
    FAULT_NEVER(EnableWindow),
    FAULT_NEVER(EndPaint),
    FAULT_NEVER(InflateRect),
    FAULT_NEVER(IsDialogMessageW),
    FAULT_NEVER(IsWindow),
    FAULT_NEVER(OffsetRect),
    FAULT_NEVER(PostQuitMessage),
    FAULT_NEVER(SendMessageW),
    FAULT_NEVER(SetCursor),
    FAULT_NEVER(ShowWindow),
    FAULT_NEVER(TranslateMessage),
#ifdef _WIN64
    FAULT_CALL(GetWindowLongPtrW, 0, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(SetWindowLongPtrW, 0, ERROR_INVALID_WINDOW_HANDLE),
#else
    FAULT_CALL(GetWindowLongW, 0, ERROR_INVALID_WINDOW_HANDLE),
    FAULT_CALL(SetWindowLongW, 0, ERROR_INVALID_WINDOW_HANDLE),
#endif
    // gdi32
    FAULT_CALL(CreateFontW, NULL, 0),
    FAULT_CALL(CreatePen, NULL, 0),
    FAULT_CALL(CreateSolidBrush, NULL, 0),
    FAULT_CALL(DeleteObject, FALSE, 0),
    FAULT_CALL(GetStockObject, NULL, 0),
    FAULT_CALL(Rectangle, FALSE, 0),
    FAULT_CALL(SelectObject, NULL, 0),
    FAULT_CALL(SetBkMode, 0, 0),
    FAULT_CALL(SetTextColor, CLR_INVALID, 0),
    FAULT_NEVER(GetDeviceCaps),
    // advapi32: the registry's calls give their error as the result
    FAULT_CALL(RegCloseKey, ERROR_INVALID_HANDLE, 0),
    FAULT_CALL(RegOpenKeyExW, ERROR_ACCESS_DENIED, 0),
    FAULT_CALL(RegQueryValueExW, ERROR_ACCESS_DENIED, 0),
    FAULT_CALL(SystemFunction036, FALSE, 0),
    // comctl32, ole32, shell32, shlwapi
    FAULT_CALL(InitCommonControlsEx, FALSE, 0),
    FAULT_CALL(CoInitialize, E_OUTOFMEMORY, 0),
    FAULT_CALL(CoInitializeEx, E_OUTOFMEMORY, 0),
    FAULT_CALL(CoCreateInstance, E_OUTOFMEMORY, 0),
    FAULT_CALL(CoGetClassObject, E_OUTOFMEMORY, 0),
    FAULT_CALL(SHFileOperationW, ERROR_ACCESS_DENIED, 0),
    FAULT_CALL(ShellExecuteExW, FALSE, ERROR_FILE_NOT_FOUND),
    FAULT_CALL(PathAppendW, FALSE, 0),
    FAULT_NEVER(CoUninitialize),
    FAULT_NEVER(StringFromGUID2),
    FAULT_NEVER(PathRemoveBackslashW),
};

// Points each import of the module that the table names at its wrapper.
void PatchImports(HMODULE hModule)
{
    BYTE* pBase = (BYTE*)hModule;
    const IMAGE_DOS_HEADER* pDos = (const IMAGE_DOS_HEADER*)pBase;
    const IMAGE_NT_HEADERS* pNt = (const IMAGE_NT_HEADERS*)(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDesc = (const IMAGE_IMPORT_DESCRIPTOR*)(pBase + dir.VirtualAddress);
         pDesc->Name != 0; ++pDesc) {
        const IMAGE_THUNK_DATA* pNames = (const IMAGE_THUNK_DATA*)(pBase + pDesc->OriginalFirstThunk);
        IMAGE_THUNK_DATA* pSlots = (IMAGE_THUNK_DATA*)(pBase + pDesc->FirstThunk);
        for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots) {
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* pName = (const IMAGE_IMPORT_BY_NAME*)(pBase + pNames->u1.AddressOfData);
            for (const FaultCall& call : g_rgCalls) {
                if (strcmp((const char*)pName->Name, call.pszName) != 0)
                    continue;
                DWORD dwOld = 0;
                if (!VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), PAGE_READWRITE, &dwOld))
                    break;
                *call.ppfnReal = (void*)pSlots->u1.Function;
                *call.ppSelf = &call;
                pSlots->u1.Function = (ULONG_PTR)call.pfnWrap;
                VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), dwOld, &dwOld);
                break;
            }
        }
    }
}

// Runs with the module's static constructors, before the program's entry point.
struct CFaultStart {
    CFaultStart()
    {
        g_hModule = GetModuleHandleW(NULL);
        InitializeCriticalSection(&g_cs);
        const wchar_t* pszLog = _wgetenv(L"TAPVERK_FAULT_LOG");
        if (pszLog != NULL && *pszLog != L'\0')
            g_pLog = _wfopen(pszLog, L"a");
        const wchar_t* pszPlan = _wgetenv(L"TAPVERK_FAULT");
        if (pszPlan != NULL && *pszPlan != L'\0') {
            wchar_t* pszEnd = NULL;
            g_rvaFail = (UINT_PTR)wcstoull(pszPlan, &pszEnd, 16);
            g_nFail = (*pszEnd == L':') ? (LONG)wcstol(pszEnd + 1, NULL, 10) : 1;
        }
        const wchar_t* pszTimer = _wgetenv(L"TAPVERK_FAULT_TIMER");
        if (pszTimer != NULL && *pszTimer != L'\0') {
            wchar_t* pszEnd = NULL;
            g_uTimerFrom = (UINT)wcstoul(pszTimer, &pszEnd, 10);
            g_uTimerTo = (*pszEnd == L':') ? (UINT)wcstoul(pszEnd + 1, NULL, 10) : g_uTimerFrom;
        }
        PatchImports(g_hModule);
        g_bReady = true;
    }
};
CFaultStart g_faultStart;

// The call site of new, as for the wrapped calls.
const FaultCall g_newCall = { "new(nothrow)", NULL, NULL, NULL, 0, 0, false };

}  // namespace

// The product's nothrow new (updater/nothrow_new.cpp), failing as it does without memory.
void* operator new(std::size_t cb, const std::nothrow_t&) noexcept
{
    if (FaultHit(&g_newCall, FAULT_RETURN_ADDRESS()))
        return NULL;
    return malloc(cb != 0 ? cb : 1);
}
