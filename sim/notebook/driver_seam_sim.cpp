// The seam's device side played by the simulated driver (sim/driver). CloseHandle serves the
// device handles of the driver and the token handles of machine_sim.cpp alike.
#include "driver_sim.h"
#include "outside.h"
#include "sim_notebook.h"

namespace Outside {

// Like the other forwarders here, returns the simulated driver's result directly. No call comes in
// between, so a last-error value the driver sets reaches the caller unchanged.
HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags)
{
    return SimDriver::SetupDiGetClassDevsW(pClassGuid, pszEnumerator, hwndParent, dwFlags);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    return SimDriver::SetupDiEnumDeviceInterfaces(hDevInfo, pDevInfoData, pInterfaceClassGuid, dwMemberIndex,
                                                  pInterfaceData);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData)
{
    return SimDriver::SetupDiGetDeviceInterfaceDetailW(hDevInfo, pInterfaceData, pDetail, cbDetail, pcbRequired,
                                                       pDevInfoData);
}

HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired)
{
    return SimDriver::SetupDiOpenDevRegKey(hDevInfo, pDevInfoData, dwScope, dwHwProfile, dwKeyType, samDesired);
}

// The SimDriver:: qualifier matters: an unqualified call with this HDEVINFO argument would find
// this very function and recurse without end.
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo)
{
    return SimDriver::SetupDiDestroyDeviceInfoList(hDevInfo);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData)
{
    return SimDriver::RegQueryValueExW(hKey, pszValueName, pdwReserved, pdwType, pbData, pcbData);
}

// Unlike CloseHandle below, does no routing: whatever key comes in goes to the simulated driver.
LSTATUS RegCloseKey(HKEY hKey)
{
    return SimDriver::RegCloseKey(hKey);
}

// A handle opened here comes back to CloseHandle below, which relies on SimDriver::IsDeviceHandle
// to recognise it.
HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    return SimDriver::CreateFileW(pszFileName, dwDesiredAccess, dwShareMode, pSecurity, dwCreationDisposition,
                                  dwFlagsAndAttributes, hTemplateFile);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped)
{
    return SimDriver::DeviceIoControl(hDevice, dwIoControlCode, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer,
                                      pcbReturned, pOverlapped);
}

BOOL CloseHandle(HANDLE hObject)
{
    if (SimNotebook::IsSimTokenHandle(hObject))
        return SimNotebook::CloseSimToken(hObject);
    if (SimDriver::IsDeviceHandle(hObject))
        return SimDriver::CloseDeviceHandle(hObject);
    if (SimNotebook::IsSimSnapshotHandle(hObject))
        return SimNotebook::CloseSimSnapshot(hObject);
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // namespace Outside
