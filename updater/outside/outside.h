// The one seam to what lies outside the program and that Wine cannot give us (docs/architecture.md,
// "The seam"). Each function has the signature and the contract of the Windows call of the same
// name; the link decides which side answers. Handles obtained here must be released here too,
// never with the global Windows functions: on the simulated side they are the simulator's own.
#pragma once

#include <windows.h>
#include <setupapi.h>

namespace Outside {

HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData);
HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo);

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData);
LSTATUS RegCloseKey(HKEY hKey);

HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped);
BOOL CloseHandle(HANDLE hObject);

BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS pStatus);

BOOL OpenProcessToken(HANDLE hProcess, DWORD dwDesiredAccess, PHANDLE phToken);
BOOL GetTokenInformation(HANDLE hToken, TOKEN_INFORMATION_CLASS infoClass, LPVOID pInfo, DWORD cbInfo,
                         PDWORD pcbReturned);

// A deletion at restart (MOVEFILE_DELAY_UNTIL_REBOOT) is written to the machine's part of the
// registry: Windows refuses it with ERROR_ACCESS_DENIED to a process without administrator
// rights in effect, which is every normal start under user account control (a limited token).
// Wine grants it to everyone.
BOOL MoveFileExW(LPCWSTR pszExistingFileName, LPCWSTR pszNewFileName, DWORD dwFlags);

BOOL EnumDisplayMonitors(HDC hdc, LPCRECT prcClip, MONITORENUMPROC pfnEnum, LPARAM lParam);
BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO pmi);

// What the run asks of the power manager and of the shutdown order: Wine keeps both inside the
// process, where no test outside it can read them back.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags);
BOOL SetProcessShutdownParameters(DWORD dwLevel, DWORD dwFlags);

// The reason Windows lists for a shutdown that the window holds up: Wine keeps none.
BOOL ShutdownBlockReasonCreate(HWND hWnd, LPCWSTR pszReason);
BOOL ShutdownBlockReasonDestroy(HWND hWnd);

// Windows fails a post to a full queue (ERROR_NOT_ENOUGH_QUOTA) and a message loop now and
// then; Wine never does. The window's posts and its loop go through here.
BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL GetMessageW(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax);

// The leftovers' judgement lists the temporary folder and the folders in it through this
// (FileIdBothDirectoryRestartInfo, then FileIdBothDirectoryInfo), on a handle of its own.
BOOL GetFileInformationByHandleEx(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID pInfo, DWORD cbInfo);

// The process list that tells whether a reflash tool of ours still runs (TH32CS_SNAPPROCESS);
// the snapshot goes back through CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);

}  // namespace Outside
