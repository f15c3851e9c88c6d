// Stand-in for the few Windows types and calls that the driver channel, SquirrowInfo and the
// simulated driver use, so that their real sources build on the host for fuzzing. Only the
// fuzz build puts this folder on the include path. The calls behave as their Windows contracts
// say, as far as these sources can tell; the heap can be told to refuse allocations so that the
// fuzzer reaches every out-of-memory path.
//
// WCHAR is the host's wchar_t (4 bytes): a Windows byte count of wide text is twice the count of
// characters here, and the stand-in calls convert where a byte count crosses them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int BOOL;
typedef int64_t LONGLONG;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef void* HANDLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef HANDLE* PHANDLE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef LONG HRESULT;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

struct HKEY__;
typedef HKEY__* HKEY;
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

typedef union _LARGE_INTEGER {
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _SYSTEM_POWER_STATUS {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE SystemStatusFlag;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;
typedef DWORD EXECUTION_STATE;  // the seam declares SetThreadExecutionState; nothing built here calls it

typedef enum _TOKEN_INFORMATION_CLASS { TokenElevationType = 18 } TOKEN_INFORMATION_CLASS;

// The seam (outside.h) declares the monitor calls with these; nothing built here calls them.
typedef intptr_t LPARAM;
struct HDC__;
typedef HDC__* HDC;
struct HMONITOR__;
typedef HMONITOR__* HMONITOR;
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;
typedef BOOL (*MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);
// ... and the window's posts and message loop with these.
typedef uintptr_t WPARAM;
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
} MSG, *LPMSG;
// The folder listing of the seam, declared only (the leftovers' judgement is not built here).
typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileIdBothDirectoryInfo = 10 } FILE_INFO_BY_HANDLE_CLASS;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define WINAPI
#define STDMETHODCALLTYPE
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_INTERNAL_ERROR 1359L
#define ERROR_INVALID_USER_BUFFER 1784L

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_APPEND_DATA 0x4u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define HEAP_ZERO_MEMORY 0x8u
#define KEY_READ 0x20019u
#define REG_SZ 1u
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define CLSCTX_INPROC_SERVER 0x1u

#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define ZeroMemory(p, cb) memset((p), 0, (cb))
#define CopyMemory(d, s, cb) memcpy((d), (s), (cb))

DWORD GetLastError();
void SetLastError(DWORD dwError);
void* SecureZeroMemory(void* p, SIZE_T cb);

HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T cb);
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID p, SIZE_T cb);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID p);

void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount);
DWORD GetEnvironmentVariableW(LPCWSTR pszName, LPWSTR pszBuffer, DWORD cch);
DWORD GetPrivateProfileStringW(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszDefault, LPWSTR pszOut, DWORD cch,
                               LPCWSTR pszFile);
int _wcsicmp(const WCHAR* psz1, const WCHAR* psz2);

HANDLE GetStdHandle(DWORD nStdHandle);
HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL WriteFile(HANDLE hFile, LPCVOID pData, DWORD cbData, LPDWORD pcbWritten, LPOVERLAPPED pOverlapped);
BOOL CloseHandle(HANDLE hObject);

HRESULT CoInitialize(LPVOID pReserved);
void CoUninitialize();
struct IUnknown;
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* pOuter, DWORD dwContext, REFIID iid, LPVOID* ppv);
