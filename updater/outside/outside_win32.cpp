// The shipped program's side of the seam: every call goes straight to Windows.
#include "outside.h"

#include <tlhelp32.h>

namespace Outside {

// The leading :: in each body here is required: inside namespace Outside the bare name would find
// the wrapper itself and recurse without end.
HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags)
{
    return ::SetupDiGetClassDevsW(pClassGuid, pszEnumerator, hwndParent, dwFlags);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    return ::SetupDiEnumDeviceInterfaces(hDevInfo, pDevInfoData, pInterfaceClassGuid, dwMemberIndex, pInterfaceData);
}

// _FindDeviceInterface calls this twice: first with no record and 0 bytes, which fails with
// ERROR_INSUFFICIENT_BUFFER and reports the size, then with the record. It reads GetLastError
// right after the first call, so nothing that could change that value may run here after Windows
// returns.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData)
{
    return ::SetupDiGetDeviceInterfaceDetailW(hDevInfo, pInterfaceData, pDetail, cbDetail, pcbRequired,
                                              pDevInfoData);
}

// Failure is INVALID_HANDLE_VALUE, not NULL, and must pass through unchanged: _ReadDriverVersion
// compares the key with exactly that value.
HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired)
{
    return ::SetupDiOpenDevRegKey(hDevInfo, pDevInfoData, dwScope, dwHwProfile, dwKeyType, samDesired);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo)
{
    return ::SetupDiDestroyDeviceInfoList(hDevInfo);
}

// The error is the returned status, not the last-error value. *pcbData goes in as the buffer's
// size in bytes and comes out as the size of the data; stored text may lack its terminator.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData)
{
    return ::RegQueryValueExW(hKey, pszValueName, pdwReserved, pdwType, pbData, pcbData);
}

LSTATUS RegCloseKey(HKEY hKey)
{
    return ::RegCloseKey(hKey);
}

HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    return ::CreateFileW(pszFileName, dwDesiredAccess, dwShareMode, pSecurity, dwCreationDisposition,
                         dwFlagsAndAttributes, hTemplateFile);
}

// With pOverlapped NULL, pcbReturned must point to a DWORD even when no output is expected, as in
// EndDriverSession.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped)
{
    return ::DeviceIoControl(hDevice, dwIoControlCode, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer, pcbReturned,
                             pOverlapped);
}

BOOL CloseHandle(HANDLE hObject)
{
    return ::CloseHandle(hObject);
}

BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS pStatus)
{
    return ::GetSystemPowerStatus(pStatus);
}

BOOL OpenProcessToken(HANDLE hProcess, DWORD dwDesiredAccess, PHANDLE phToken)
{
    return ::OpenProcessToken(hProcess, dwDesiredAccess, phToken);
}

BOOL GetTokenInformation(HANDLE hToken, TOKEN_INFORMATION_CLASS infoClass, LPVOID pInfo, DWORD cbInfo,
                         PDWORD pcbReturned)
{
    return ::GetTokenInformation(hToken, infoClass, pInfo, cbInfo, pcbReturned);
}

BOOL MoveFileExW(LPCWSTR pszExistingFileName, LPCWSTR pszNewFileName, DWORD dwFlags)
{
    return ::MoveFileExW(pszExistingFileName, pszNewFileName, dwFlags);
}

// pfnEnum is called before this returns, so lParam may point to the caller's locals.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT prcClip, MONITORENUMPROC pfnEnum, LPARAM lParam)
{
    return ::EnumDisplayMonitors(hdc, prcClip, pfnEnum, lParam);
}

// The caller must set pmi->cbSize first; it tells Windows whether a MONITORINFO or the longer
// MONITORINFOEXW is to be filled.
BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO pmi)
{
    return ::GetMonitorInfoW(hMonitor, pmi);
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags)
{
    return ::SetThreadExecutionState(esFlags);
}

BOOL SetProcessShutdownParameters(DWORD dwLevel, DWORD dwFlags)
{
    return ::SetProcessShutdownParameters(dwLevel, dwFlags);
}

BOOL ShutdownBlockReasonCreate(HWND hWnd, LPCWSTR pszReason)
{
    return ::ShutdownBlockReasonCreate(hWnd, pszReason);
}

BOOL ShutdownBlockReasonDestroy(HWND hWnd)
{
    return ::ShutdownBlockReasonDestroy(hWnd);
}

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(hWnd, uMsg, wParam, lParam);
}

BOOL GetMessageW(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax)
{
    return ::GetMessageW(pMsg, hWnd, uMsgFilterMin, uMsgFilterMax);
}

BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID pInfo, DWORD cbInfo)
{
    return ::GetFileInformationByHandleEx(hFile, infoClass, pInfo, cbInfo);
}

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID)
{
    return ::CreateToolhelp32Snapshot(dwFlags, th32ProcessID);
}

}  // namespace Outside
